// Verification of a game folder whose files are all in the hash cache (cache
// load and save included) against `find DIR -type f -printf '%s %T@\n'`,
// which reads the same metadata and nothing else.
//
//     build/bench_verificar [--arquivos=60000] [--pares=7]
#include <unistd.h>

#include <cstring>

#include "arquivos_bench.hpp"
#include <thread>

#include "plataforma/posix/posix.hpp"
#include "atualizador/cache.hpp"
#include "atualizador/hashes.hpp"
#include "atualizador/patch.hpp"
#include "atualizador/verificar.hpp"
#include "pares.hpp"

int main(int argc, char** argv) {
    const long quantos = bench::argumentoInteiro(argc, argv, "arquivos", 60000);
    const int pares = int(bench::argumentoInteiro(argc, argv, "pares", 7));
    bench::PastaBench raiz("verificar");
    auto jogo = raiz.caminho / "jogo";
    auto dados = raiz.caminho / "dados";
    std::filesystem::create_directories(dados);
    std::fprintf(stderr, "criando %ld arquivos...\n", quantos);
    auto arquivos = bench::criarArquivos(jogo, size_t(quantos), [](size_t i) { return 100 + (i * 7919) % 1900; });

    auto pasta = disco::doSistema().abrirPasta(jogo);
    CacheHash inicial;
    auto v = verificarArquivos(arquivos, **pasta, inicial, false, {});
    salvarCache(dados, inicial);

    // What the run does per file besides the check: the throttled event,
    // encoded as the page would get it.
    // The run's order: the metadata queried on other threads while the
    // cache loads.
    auto nosso = [&] {
        auto p = disco::doSistema().abrirPasta(jogo);
        std::vector<Consulta> consultas;
        std::thread t([&] { consultas = consultarArquivos(arquivos, **p, trabalhadoresHash()); });
        auto cache = carregarCache(dados);
        t.join();
        std::chrono::steady_clock::time_point ultimo{};
        size_t eventos = 0;
        auto r = verificarArquivos(arquivos, std::move(consultas), **p, cache, false, [&](size_t i, bool fim) {
            auto agora = std::chrono::steady_clock::now();
            if (!fim && eventos && agora - ultimo < std::chrono::milliseconds(100)) return;
            ultimo = agora;
            progresso e;
            e.Fase = "verificando";
            e.Arquivo = arquivos[i].Caminho;
            eventos += json::escrever(e).size() > 0;
        });
        if (r.cacheMudou) salvarCache(dados, cache);
        if (!r.baixar.empty() || r.cacheMudou) {
            std::fprintf(stderr, "a pasta não estava toda no cache\n");
            std::exit(1);
        }
    };
    auto ancora = [&] { bench::comando("find '" + jogo.string() + "' -type f -printf '%s %T@\\n' > /dev/null"); };
    auto par = bench::medirPares(pares, ancora, nosso);
    bench::relatar("Verificar " + std::to_string(quantos) + " arquivos, todos no cache", "find -printf",
                   bench::s(par.nosso), bench::s(par.ancora), par.nosso / par.ancora, "tempo / tempo da âncora",
                   "≤ 1.5x");
}
