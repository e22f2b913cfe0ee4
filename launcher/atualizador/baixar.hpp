#pragma once
// Putting one file of the patch area safely on disk, and hashing files that
// are already there.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "atualizador/manifest.hpp"
#include "comum/resultado.hpp"
#include "plataforma/disco.hpp"

// The move of a downloaded file over its target failed (typically the game
// holds the target open). Recognised by identity.
inline const Erro errArquivoEmUso = Erro::sentinela("arquivo em uso");

inline constexpr const char* textoCorrompido = "o arquivo chegou corrompido";
inline constexpr long tamanhoBufferDownload = 256 * 1024;

// Bytes received so far in this attempt; called once per chunk that delivered bytes.
using ProgressoDownload = std::function<void(int64_t recebidos)>;

// Downloads `url` into "<relativo>.baixando" inside the game folder while
// hashing it, refuses it when its size or SHA-256 differ from the manifest's
// (a body longer than `tamanho` is refused as soon as it runs past it),
// flushes it to disk and renames it over `relativo` in one step. The folders
// on the way are created first, beneath the game folder and never through a
// link. The temporary file never outlives a failure.
Status baixarArquivo(const ClientePatch& cliente, disco::Pasta& pasta, const std::string& url,
                     const std::string& relativo, int64_t tamanho, const std::string& sha256,
                     const ProgressoDownload& progresso);

// The same for a target outside any game folder (the launcher's own
// program): its folder is created, then opened, and the file goes there.
Status baixarArquivo(const ClientePatch& cliente, disco::Disco& d, const std::string& url,
                     const std::filesystem::path& destino, int64_t tamanho, const std::string& sha256,
                     const ProgressoDownload& progresso);

// SHA-256 of a file on disk as 64 lower-case hex digits, read as a stream.
Resultado<std::string> hashArquivo(const std::filesystem::path& arquivo);

// True when a file starting with `inicio` is a program this OS runs by
// itself: an ELF image or a script with a "#!" line. Such a download is made
// executable; anything else (a Windows client included) keeps a data mode.
bool ehProgramaNativo(std::string_view inicio);

// The temporary name of a download.
std::filesystem::path temporarioDe(const std::filesystem::path& destino);
