#include "atualizador/cache.hpp"

#include "comum/arquivos.hpp"

CacheHash carregarCache(const std::filesystem::path& dados) {
    CacheHash cache;
    auto texto = arquivos::lerTudo(dados / nomeArquivoCache);
    if (!texto) return cache;
    auto valor = json::analisar(*texto);
    if (!valor || !valor->ehObjeto()) return cache;
    // Members of the wrong type leave their field zero or empty; such an
    // entry simply never matches and is rewritten by the run.
    (void)json::preencher(*valor, cache);
    return cache;
}

void salvarCache(const std::filesystem::path& dados, const CacheHash& cache) {
    auto texto = json::codificar(cache);
    if (!texto) return;
    (void)arquivos::gravarAtomico(dados / nomeArquivoCache, *texto);
}
