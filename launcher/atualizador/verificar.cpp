#include "atualizador/verificar.hpp"

#include <optional>

#include "atualizador/caminho.hpp"
#include "atualizador/hashes.hpp"

namespace {

// One accepted entry and what its metadata already told.
struct Aceito {
    size_t indice;
    std::string relativo;
    std::optional<disco::InfoArquivo> info;  // none: missing, unreadable or of another size
    bool precisaHash = false;
};

bool cacheConfirma(const CacheHash& cache, const arqManifest& e, const disco::InfoArquivo& info) {
    auto it = cache.find(e.Caminho);
    return it != cache.end() && it->second.Tamanho == info.tamanho && it->second.Data == info.dataNs &&
           it->second.Sha256 == e.Sha256;
}

}  // namespace

bool lembrar(CacheHash& cache, const std::string& caminho, const itemCache& item) {
    auto [it, novo] = cache.try_emplace(caminho, item);
    if (novo) return true;
    if (it->second == item) return false;
    it->second = item;
    return true;
}

Verificacao verificarArquivos(const std::vector<arqManifest>& arquivos, disco::Pasta& pasta, CacheHash& cache,
                              bool forcado, const AoVerificar& aoVerificar) {
    std::vector<Aceito> aceitos;
    std::vector<std::string> paraHash;
    aceitos.reserve(arquivos.size());
    for (size_t i = 0; i < arquivos.size(); ++i) {
        const arqManifest& e = arquivos[i];
        auto relativo = caminhoSeguro({}, e.Caminho);
        if (!relativo) continue;
        Aceito a{i, relativo->generic_string(), std::nullopt};
        auto info = pasta.consultar(a.relativo);
        if (info && info->tamanho == e.Tamanho) {
            a.info = *info;
            a.precisaHash = forcado || !cacheConfirma(cache, e, *info);
            if (a.precisaHash) paraHash.push_back(a.relativo);
        }
        aceitos.push_back(std::move(a));
    }

    Verificacao v;
    HashesEmParalelo hashes(pasta, std::move(paraHash));
    size_t proximoHash = 0;
    for (size_t k = 0; k < aceitos.size(); ++k) {
        Aceito& a = aceitos[k];
        const arqManifest& e = arquivos[a.indice];
        if (aoVerificar) aoVerificar(a.indice, k + 1 == aceitos.size());
        bool bom = a.info.has_value();
        if (bom && a.precisaHash) {
            auto h = hashes.tomar(proximoHash++);
            bom = h && *h == e.Sha256;
            if (bom) v.cacheMudou |= lembrar(cache, e.Caminho, itemCache{a.info->tamanho, a.info->dataNs, *h});
        }
        if (!bom) v.baixar.push_back({e, std::move(a.relativo)});
    }
    return v;
}
