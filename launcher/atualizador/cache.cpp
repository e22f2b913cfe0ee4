/*
 * Loads and saves the hash cache in the data folder; a missing or unreadable file gives an empty
 * cache, and write failures are dropped.
 */
#include "atualizador/cache.hpp"

#include "comum/arquivos.hpp"

CacheHash carregarCache(const std::filesystem::path& dados) {
    auto texto = arquivos::lerTudo(dados / nomeArquivoCache);
    if (!texto) return {};
    auto cache = lerCache(*texto);
    if (!cache) return {};
    return std::move(*cache);
}

void salvarCache(const std::filesystem::path& dados, const CacheHash& cache) {
    (void)arquivos::gravarAtomico(dados / nomeArquivoCache, escreverCache(cache));
}
