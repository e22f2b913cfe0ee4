#pragma once
// The verification pass of a patch run: which listed files are already good
// (by size, by the hash cache or by their digest) and which must be
// downloaded. Metadata comes from one query per file relative to the open
// game folder; the digests that are needed are computed on every core.
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "atualizador/cache.hpp"
#include "atualizador/manifest.hpp"
#include "plataforma/disco.hpp"

struct ParaBaixar {
    arqManifest entrada;
    std::string relativo;  // the cleaned path inside the game folder
};

struct Verificacao {
    std::vector<ParaBaixar> baixar;  // in manifest order
    bool cacheMudou = false;         // some entry was added or changed
};

// What one query told about an accepted entry.
struct Consulta {
    size_t indice;         // in the manifest
    std::string relativo;  // the cleaned path inside the game folder
    std::optional<disco::InfoArquivo> info;  // none: missing, unreadable or of another size
};

// The first half of the pass: the metadata of every entry whose path
// `relativoSeguro` accepts, in manifest order, queried on a few workers (it
// needs no cache, so the run loads the cache meanwhile).
std::vector<Consulta> consultarArquivos(const std::vector<arqManifest>& arquivos, disco::Pasta& pasta,
                                        unsigned trabalhadores);

// Called in manifest order for each accepted entry, before its verdict is
// taken: its index in the manifest and whether it is the last accepted one.
using AoVerificar = std::function<void(size_t indice, bool ultimo)>;

// Verifies every entry whose path `relativoSeguro` accepts (the others are
// skipped without a call). A file whose size, last-write time and cached
// digest agree with the manifest is never read unless `forcado`; every file
// found good by hashing gets its cache entry set.
// A stop request ends the pass early, with the verdicts taken so far.
Verificacao verificarArquivos(const std::vector<arqManifest>& arquivos, std::vector<Consulta> consultas,
                              disco::Pasta& pasta, CacheHash& cache, bool forcado, const AoVerificar& aoVerificar,
                              std::stop_token parar = {});
// Both halves in one call.
Verificacao verificarArquivos(const std::vector<arqManifest>& arquivos, disco::Pasta& pasta, CacheHash& cache,
                              bool forcado, const AoVerificar& aoVerificar, std::stop_token parar = {});

// The cache entry of `caminho` set to `item`; true when that changed it.
bool lembrar(CacheHash& cache, const std::string& caminho, const itemCache& item);
