/*
 * Decides which manifest entries must be downloaded. consultarArquivos queries the metadata of
 * each accepted path on several threads. verificarArquivos then relies on the hash cache where it
 * matches, hashes the rest in the background and collects the failures, updating the cache through
 * lembrar. Digests are taken back in the order of the consultas.
 */
#include "atualizador/verificar.hpp"

#include <thread>

#include "comum/caminho.hpp"
#include "atualizador/hashes.hpp"

namespace {

// A file is spared from hashing only when the cache entry has this exact size and timestamp and
// also the digest the manifest now asks for.
bool cacheConfirma(const CacheHash& cache, const arqManifest& e, const disco::InfoArquivo& info) {
    auto it = cache.find(e.Caminho);
    return it != cache.end() && it->second.Tamanho == info.tamanho && it->second.Data == info.dataNs &&
           it->second.Sha256 == e.Sha256;
}

// Entries [inicio, fim) of the manifest into their slots; a refused path
// leaves its slot without a relative path.
void consultarFaixa(const std::vector<arqManifest>& arquivos, disco::Pasta& pasta, std::vector<Consulta>& saida,
                    size_t inicio, size_t fim) {
    for (size_t i = inicio; i < fim; ++i) {
        const arqManifest& e = arquivos[i];
        auto relativo = relativoSeguro(e.Caminho);
        if (!relativo) continue;
        // Each thread writes only its own index range of a vector sized in advance, so no lock is
        // needed.
        Consulta& c = saida[i];
        c.relativo = std::move(*relativo);
        auto info = pasta.consultar(c.relativo);
        // A size that differs from the manifest leaves info empty, which sends the file to
        // download without hashing it.
        if (info && info->tamanho == e.Tamanho) c.info = *info;
    }
}

}  // namespace

bool lembrar(CacheHash& cache, const std::string& caminho, const itemCache& item) {
    auto [it, novo] = cache.try_emplace(caminho, item);
    if (novo) return true;
    if (it->second == item) return false;
    it->second = item;
    return true;
}

std::vector<Consulta> consultarArquivos(const std::vector<arqManifest>& arquivos, disco::Pasta& pasta,
                                        unsigned trabalhadores) {
    const size_t n = arquivos.size();
    std::vector<Consulta> todas(n);
    for (size_t i = 0; i < n; ++i) todas[i].indice = i;
    // Small lists are not worth a thread.
    const size_t partes = n < 256 ? 1 : std::max(1u, trabalhadores);
    std::vector<std::thread> threads;
    size_t feitas = 1;  // part 0 runs on the calling thread
    for (size_t k = 1; k < partes; ++k, ++feitas) {
        try {
            threads.emplace_back(consultarFaixa, std::cref(arquivos), std::ref(pasta), std::ref(todas), k * n / partes,
                                 (k + 1) * n / partes);
        } catch (const std::system_error&) {
            // The break skips the loop's ++feitas, so feitas stops at the first part that no
            // thread took.
            break;
        }
    }
    consultarFaixa(arquivos, pasta, todas, 0, n / partes);
    // Parts no thread could take run here too.
    for (size_t k = feitas; k < partes; ++k) consultarFaixa(arquivos, pasta, todas, k * n / partes, (k + 1) * n / partes);
    for (auto& t : threads) t.join();

    std::vector<Consulta> aceitas;
    aceitas.reserve(n);
    for (auto& c : todas)
        if (!c.relativo.empty()) aceitas.push_back(std::move(c));
    return aceitas;
}

Verificacao verificarArquivos(const std::vector<arqManifest>& arquivos, std::vector<Consulta> consultas,
                              disco::Pasta& pasta, CacheHash& cache, bool forcado, const AoVerificar& aoVerificar,
                              std::stop_token parar) {
    std::vector<char> precisaHash(consultas.size(), 0);
    std::vector<std::string> paraHash;
    for (size_t k = 0; k < consultas.size(); ++k) {
        const Consulta& c = consultas[k];
        // A file needs hashing only if its size matched and either the run is forced or the cache
        // does not confirm it.
        if (c.info && (forcado || !cacheConfirma(cache, arquivos[c.indice], *c.info))) {
            precisaHash[k] = 1;
            paraHash.push_back(c.relativo);
        }
    }

    Verificacao v;
    // Hashing starts in the constructor, before the loop below. On return the destructor stops the
    // workers if a stop request cut the loop short.
    HashesEmParalelo hashes(pasta, std::move(paraHash));
    size_t proximoHash = 0;
    for (size_t k = 0; k < consultas.size() && !parar.stop_requested(); ++k) {
        Consulta& c = consultas[k];
        const arqManifest& e = arquivos[c.indice];
        if (aoVerificar) aoVerificar(c.indice, k + 1 == consultas.size());
        bool bom = c.info.has_value();
        if (bom && precisaHash[k]) {
            // paraHash was filled in consultas order, so the n-th entry that needs a hash takes
            // the n-th result. Example: if only k=1 and k=3 need hashes, they take results 0 and
            // 1.
            auto h = hashes.tomar(proximoHash++);
            // A read error counts the same as a wrong digest, so the file is downloaded.
            bom = h && *h == e.Sha256;
            if (bom) v.cacheMudou |= lembrar(cache, e.Caminho, itemCache{c.info->tamanho, c.info->dataNs, *h});
        }
        if (!bom) v.baixar.push_back({e, std::move(c.relativo)});
    }
    return v;
}

Verificacao verificarArquivos(const std::vector<arqManifest>& arquivos, disco::Pasta& pasta, CacheHash& cache,
                              bool forcado, const AoVerificar& aoVerificar, std::stop_token parar) {
    return verificarArquivos(arquivos, consultarArquivos(arquivos, pasta, trabalhadoresHash()), pasta, cache, forcado,
                             aoVerificar, parar);
}
