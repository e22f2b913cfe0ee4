#pragma once
// The hash cache: per manifest path, the size, last-write time and digest a
// file had when it was last found good, kept in "patch_cache.json" in the
// data folder so an unchanged game folder is verified by metadata alone.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "comum/json.hpp"

struct itemCache {
    int64_t Tamanho = 0;  // bytes on disk
    int64_t Data = 0;     // last-write time, ns since the Unix epoch
    std::string Sha256;

    static constexpr auto camposJson() {
        return std::tuple{
            json::campo("t", &itemCache::Tamanho),
            json::campo("d", &itemCache::Data),
            json::campo("s", &itemCache::Sha256),
        };
    }
    friend bool operator==(const itemCache&, const itemCache&) = default;
};

// Keyed by the manifest path exactly as written (letter case kept).
using CacheHash = std::map<std::string, itemCache>;

inline constexpr const char* nomeArquivoCache = "patch_cache.json";

// Whatever usable entries the file in `dados` holds; empty when it is
// missing or damaged. Never fails.
CacheHash carregarCache(const std::filesystem::path& dados);

// The file's text, read straight into entries under the JSON reading
// rules (no intermediate tree): nothing when the text is not one JSON
// object. Members of the wrong type leave their field zero or empty.
std::optional<CacheHash> lerCache(std::string_view texto);
// The file's text: compact, keys in ascending byte order.
std::string escreverCache(const CacheHash& cache);

// Writes the cache compact, keys in ascending byte order, through
// "patch_cache.json.novo" renamed over the file. Failures are ignored: the
// previous file stays as it was.
void salvarCache(const std::filesystem::path& dados, const CacheHash& cache);
