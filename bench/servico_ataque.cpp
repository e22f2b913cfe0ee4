// The service under attack on loopback: trickling connections that never
// finish a request and login flooders trying unknown names, while players
// poll the status and the notices. The anchor is the same players against
// the same service with no attack, measured in the same run; phases
// alternate (interleaved pairs) and the figures are medians. Production
// settings throughout (600 000 PBKDF2 iterations, default pools and limits).
//
//   build/bench_servico_ataque [--segundos 10] [--pares 2] [--lentos 300] [--inundadores 128]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "gerador_carga.hpp"
#include "pares.hpp"
#include "servico/servidor.hpp"

namespace fs = std::filesystem;

namespace {

struct Parametros {
    double segundos = 10;
    int pares = 2, lentos = 300, inundadores = 128;
};

Parametros lerParametros(int argc, char** argv) {
    Parametros p;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--segundos")) p.segundos = std::max(0.2, std::atof(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--pares")) p.pares = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--lentos")) p.lentos = std::max(0, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--inundadores")) p.inundadores = std::max(0, std::atoi(argv[i + 1]));
    }
    return p;
}

// A name never tried before in every request.
std::string pedidoLogin() {
    const std::string corpo = "login=desconhecido%%%%%%%%&senha=chute123";
    return "POST /launcher_api.php?acao=login HTTP/1.1\r\nHost: x\r\nUser-Agent: QuorvintelLauncher/0.5.5\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
}

// The players: 20 polling the status every 100 ms, 20 polling the notices every 250 ms.
std::vector<GrupoCarga> jogadores() {
    return {
        GrupoCarga{"status", "GET /status.php HTTP/1.1\r\nHost: x\r\nUser-Agent: QuorvintelLauncher/0.5.5\r\n\r\n", 20,
                   origens(30, 5), 100, 0},
        GrupoCarga{"avisos",
                   "GET /launcher_api.php?acao=avisos HTTP/1.1\r\nHost: x\r\nUser-Agent: QuorvintelLauncher/0.5.5\r\n\r\n",
                   20, origens(31, 5), 250, 0},
    };
}

struct Fase {
    double p50 = 0, p99 = 0;
    long respostas = 0, errosJogadores = 0;
    std::map<int, long> login;  // status -> replies to the flooders
    long cortadas = 0;
};

Fase medir(int porta, const Parametros& p, bool ataque, int rodada) {
    std::vector<GrupoCarga> grupos = jogadores();
    if (ataque) {
        // 30 trickling connections per address (inside the per-address cap),
        // one byte every half second; 16 flooders per address. Fresh
        // addresses each round, so no round finds them already locked.
        const std::string lento = "POST /voz_api.php?acao=sinal HTTP/1.1\r\nHost: x\r\nContent-Length: 4000\r\n\r\n" +
                                  std::string(4000, 'a');
        grupos.push_back({"lentos", lento, p.lentos, origens(40 + rodada, std::max(1, (p.lentos + 29) / 30)), 0, 500});
        grupos.push_back(
            {"login", pedidoLogin(), p.inundadores, origens(80 + rodada, std::max(1, (p.inundadores + 15) / 16)), 0, 0});
    }
    auto m = gerarCarga(porta, grupos, p.segundos);
    Fase f;
    f.p50 = percentil(m[0].latenciasMs, 50);
    f.p99 = percentil(m[0].latenciasMs, 99);
    for (size_t i = 0; i < 2; ++i) {
        f.respostas += m[i].respostas;
        f.errosJogadores += m[i].recusas + m[i].falhas;
    }
    if (ataque) {
        f.cortadas = m[2].cortadas;
        f.login = m[3].status;
        f.login[200] += m[3].respostas;
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const Parametros p = lerParametros(argc, argv);
    liberarDescritores();
    const fs::path dados = fs::temp_directory_path() / ("servico-ataque-" + std::to_string(::getpid()));
    fs::remove_all(dados);
    ConfigServidor config;
    config.dados = dados;
    auto servidor = ServidorServico::criar(config);
    if (!servidor) {
        std::fprintf(stderr, "%s\n", servidor.erro().texto().c_str());
        return 1;
    }
    ServidorServico& s = **servidor;
    (void)s.jogo().mudarStatus(true, true, 57);
    (void)s.jogo().publicarAviso("EVENTO", "XP em dobro", std::nullopt);
    const int porta = *s.escutar("127.0.0.1", 0);
    std::thread fio([&] { s.rodar(); });
    while (!s.rodando()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::printf("ataque: %d conexões lentas (1 byte a cada 0,5 s) + %d inundadores de login (nomes desconhecidos), "
                "%d pares de %.1f s\n",
                p.lentos, p.inundadores, p.pares, p.segundos);
    std::printf("jogadores: 20 consultando /status.php a cada 100 ms, 20 consultando avisos a cada 250 ms\n");
    std::printf("âncora: os mesmos jogadores no mesmo serviço, sem ataque\n");
    std::vector<double> p99Ataque, p99Calmo, razoes;
    long erros = 0;
    for (int i = 0; i < p.pares; ++i) {
        Fase calmo, ataque;
        if (i % 2 == 0) {
            calmo = medir(porta, p, false, i);
            ataque = medir(porta, p, true, i);
        } else {
            ataque = medir(porta, p, true, i);
            calmo = medir(porta, p, false, i);
        }
        std::printf("  par %d: sem ataque status p99 %.2f ms | sob ataque status p50 %.2f ms p99 %.2f ms, "
                    "%ld respostas aos jogadores, %ld erros; lentas cortadas %ld; login:",
                    i + 1, calmo.p99, ataque.p50, ataque.p99, ataque.respostas, ataque.errosJogadores, ataque.cortadas);
        for (auto [st, n] : ataque.login) std::printf(" %d×%ld", st, n);
        std::printf("\n");
        p99Calmo.push_back(calmo.p99);
        p99Ataque.push_back(ataque.p99);
        razoes.push_back(calmo.p99 > 0 ? ataque.p99 / calmo.p99 : 0);
        erros += ataque.errosJogadores + calmo.errosJogadores;
    }
    std::printf("mediana: status p99 sob ataque %.2f ms, sem ataque %.2f ms; razão %.2fx | erros dos jogadores: %ld\n",
                bench::mediana(p99Ataque), bench::mediana(p99Calmo), bench::mediana(razoes), erros);
    s.parar();
    fio.join();
    fs::remove_all(dados);
    return erros == 0 ? 0 : 1;
}
