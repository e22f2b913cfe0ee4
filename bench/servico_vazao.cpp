// Throughput and latency of the service with many kept-alive connections on
// loopback, beside an anchor measured in the same run: a bare cpp-httplib
// "hello" server built here, with TCP_NODELAY and one thread per connection,
// answering the same path with a fixed body and no database. Runs alternate
// anchor and service (interleaved pairs); the figures are medians.
//
//   build/bench_servico_vazao [--conexoes 200] [--segundos 3] [--pares 3] [--threads N]
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "servico/servidor.hpp"
#include "gerador_carga.hpp"
#include "pares.hpp"

namespace fs = std::filesystem;

namespace {

// Settings read from the command line; the defaults give 200 connections, 3 s per run and 3 pairs.
struct Parametros {
    int conexoes = 200;
    double segundos = 3;
    int pares = 3;
    int threads = 0;  // 0: the service's default
};

// Flags are read as name and value pairs, and an unknown flag is skipped together with its value.
// Values are clamped: a non-number reads as 0, so "--conexoes x" gives 1, and "--segundos" is at
// least 0.2. "--threads" can only raise `threads` to 1 or more.
Parametros lerParametros(int argc, char** argv) {
    Parametros p;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--conexoes")) p.conexoes = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--segundos")) p.segundos = std::max(0.2, std::atof(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--pares")) p.pares = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--threads")) p.threads = std::max(1, std::atoi(argv[i + 1]));
    }
    return p;
}

// One run's figures: responses per second, median and 99th-percentile latency in ms, and refusals
// plus failures.
struct Rodada {
    double porSegundo = 0, p50 = 0, p99 = 0;
    long erros = 0;
};

// One closed-loop run against `porta`: a single group of p.conexoes kept-alive connections, each
// repeating the same GET. Throughput is responses divided by the requested seconds, not by the
// measured time.
Rodada medir(int porta, const Parametros& p) {
    GrupoCarga g;
    g.nome = "status";
    g.pedido = "GET /status.php HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: QuorvintelLauncher/0.5.5\r\n\r\n";
    g.conexoes = p.conexoes;
    // Ten connections per source address, as many players behind a few routers.
    g.origens = origens(4, std::max(1, p.conexoes / 10));
    // One group goes in, so exactly one measurement comes back.
    auto m = gerarCarga(porta, {g}, p.segundos).front();
    return {double(m.respostas) / p.segundos, percentil(m.latenciasMs, 50), percentil(m.latenciasMs, 99),
            m.recusas + m.falhas};
}

}  // namespace

int main(int argc, char** argv) {
    const Parametros p = lerParametros(argc, argv);
    liberarDescritores();

    httplib::Server ancora;
    ancora.set_tcp_nodelay(true);
    // The high cap keeps the anchor from closing a kept-alive connection after some number of
    // requests during a run.
    ancora.set_keep_alive_max_count(1'000'000);
    // One worker per connection plus a few spare, 208 with the default 200, so no kept-alive
    // connection waits for a worker.
    const size_t threads = size_t(p.conexoes) + 8;
    ancora.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    ancora.Get("/status.php", [](const httplib::Request&, httplib::Response& res) {
        // The same status as the service is set to below (true, true, 57), so both answer with a
        // comparable body.
        res.set_content(R"({"login":true,"game":true,"online":57})", "application/json; charset=utf-8");
    });
    // The anchor takes a free port on loopback and then listens on its own thread.
    const int portaAncora = ancora.bind_to_any_port("127.0.0.1");
    std::thread fioAncora([&] { ancora.listen_after_bind(); });

    // A folder named after the process id, so runs at the same time keep apart; it is emptied
    // before use and removed at the end.
    const fs::path dados = fs::temp_directory_path() / ("servico-vazao-" + std::to_string(::getpid()));
    fs::remove_all(dados);
    ConfigServidor config;
    config.dados = dados;
    // The worker count is overridden only when "--threads" was given.
    if (p.threads > 0) config.recepcao.trabalhadoresMaximos = p.threads;
    auto servidor = ServidorServico::criar(config);
    if (!servidor) {
        std::fprintf(stderr, "%s\n", servidor.erro().texto().c_str());
        return 1;
    }
    ServidorServico& s = **servidor;
    (void)s.jogo().mudarStatus(true, true, 57);
    const int porta = *s.escutar("127.0.0.1", 0);
    std::thread fio([&] { s.rodar(); });
    while (!s.rodando() || !ancora.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::printf("serviço: %d conexões mantidas em loopback, GET /status.php em ciclo fechado, %d pares de %.1f s\n",
                p.conexoes, p.pares, p.segundos);
    std::printf("âncora: servidor cpp-httplib mínimo (TCP_NODELAY, uma thread por conexão, corpo fixo, sem banco)\n");
    std::vector<double> vazaoS, vazaoA, p99S, p99A, razoes;
    long erros = 0;
    for (int i = 0; i < p.pares; ++i) {
        Rodada a, v;
        // The order alternates: even pairs measure the anchor first and odd pairs the service
        // first, so neither always runs first.
        if (i % 2 == 0) {
            a = medir(portaAncora, p);
            v = medir(porta, p);
        } else {
            v = medir(porta, p);
            a = medir(portaAncora, p);
        }
        std::printf("  par %d: âncora %.0f/s p99 %.2f ms | serviço %.0f/s p99 %.2f ms (p50 %.2f ms) erros %ld\n", i + 1,
                    a.porSegundo, a.p99, v.porSegundo, v.p99, v.p50, v.erros);
        vazaoA.push_back(a.porSegundo);
        vazaoS.push_back(v.porSegundo);
        p99A.push_back(a.p99);
        p99S.push_back(v.p99);
        // The ratio is taken per pair, and the report gives the median of these ratios; it is 0
        // when the anchor gave no responses, which avoids a division by zero.
        razoes.push_back(a.porSegundo > 0 ? v.porSegundo / a.porSegundo : 0);
        // Only the service's errors are summed; they decide the exit code.
        erros += v.erros;
    }
    std::printf("mediana: serviço %.0f pedidos/s, p99 %.2f ms | âncora %.0f pedidos/s, p99 %.2f ms\n", bench::mediana(vazaoS),
                bench::mediana(p99S), bench::mediana(vazaoA), bench::mediana(p99A));
    std::printf("razão serviço/âncora (pedidos/s, mediana dos pares): %.2fx | erros do serviço: %ld\n", bench::mediana(razoes),
                erros);

    // The service is stopped and its thread joined before the anchor, then the data folder is
    // removed.
    s.parar();
    fio.join();
    ancora.stop();
    fioAncora.join();
    fs::remove_all(dados);
    return erros == 0 ? 0 : 1;
}
