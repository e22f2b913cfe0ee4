// Load test of the reference service on loopback: many launchers polling
// notices and many voice rooms exchanging signals at the launcher's own pace.
// Prints latency percentiles and fails on any failed request or any lost,
// duplicated or out-of-order signal.
//
//   build/bench_servico_carga [--segundos 60] [--launchers 200] [--salas 20] [--membros 5] [--juntos]
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comum/json.hpp"
#include "gerador_carga.hpp"
#include "servico/respostas.hpp"
#include "servico/servidor.hpp"

namespace fs = std::filesystem;
using Relogio_ = std::chrono::steady_clock;

namespace {

struct Parametros {
    int segundos = 60, launchers = 200, salas = 20, membros = 5;
    bool juntos = false;
};

// Shared by every load thread: falhas is atomic and bumped on each failed request, while latencies
// stay in thread-local vectors until the thread ends.
struct Medidas {
    std::mutex trava;
    std::vector<double> latenciasMs;
    std::atomic<long> falhas{0};
    // Called once per thread with its whole vector, so the lock is taken once per thread and not
    // once per request.
    void anotar(std::vector<double>& locais) {
        std::lock_guard g(trava);
        latenciasMs.insert(latenciasMs.end(), locais.begin(), locais.end());
    }
};

class Cliente {
public:
    explicit Cliente(int porta) : http_("127.0.0.1", porta) {
        http_.set_connection_timeout(10);
        http_.set_read_timeout(10);
    }
    // One request; the body on success (status 200), empty otherwise.
    std::optional<std::string> pedir(const std::string& alvo, const std::string& chave, const std::string* corpo,
                                      std::vector<double>& latencias, Medidas& m) {
        // The latency is recorded even when the request fails, so slow failures still show in the
        // percentiles.
        httplib::Headers h{{"User-Agent", "QuorvintelLauncher/0.5.5"}};
        if (!chave.empty()) h.emplace("X-Chave", chave);
        auto inicio = Relogio_::now();
        auto r = corpo ? http_.Post(alvo, h, *corpo, "application/x-www-form-urlencoded") : http_.Get(alvo, h);
        latencias.push_back(std::chrono::duration<double, std::milli>(Relogio_::now() - inicio).count());
        // No reply or any status other than 200 counts as one failure here; callers then skip
        // their own checks, so a failure is never counted twice.
        if (!r || r->status != 200) {
            ++m.falhas;
            return std::nullopt;
        }
        return r->body;
    }

private:
    httplib::Client http_;
};

// Returns an empty key when there is no reply or the body does not parse; an empty key then makes
// pedir send no X-Chave header.
std::string login(int porta, const std::string& nome) {
    httplib::Client c("127.0.0.1", porta);
    auto r = c.Post("/launcher_api.php?acao=login", "login=" + nome + "&senha=senha123",
                    "application/x-www-form-urlencoded");
    RespostaLogin l;
    if (!r || !json::ler(r->body, l).ok()) return "";
    return l.Chave;
}

// Real launchers are not in step with each other: each starts at a random
// point of its period (the --juntos switch puts them all in step instead).
Relogio_::time_point inicioAleatorio(std::chrono::milliseconds periodo, bool juntos) {
    // One generator per thread, seeded from random_device, so threads neither share nor lock it.
    thread_local std::mt19937 gerador(std::random_device{}());
    if (juntos) return Relogio_::now();
    // The offset is drawn from 0 to period-1: for 1000 ms the first request falls 0 to 999 ms from
    // now.
    return Relogio_::now() + std::chrono::milliseconds(std::uniform_int_distribution<long>(0, periodo.count() - 1)(gerador));
}

void lancador(int porta, const std::string& chave, Relogio_::time_point fim, bool juntos, Medidas& m) {
    Cliente c(porta);
    std::vector<double> lat;
    auto proximo = inicioAleatorio(std::chrono::milliseconds(1000), juntos);
    std::this_thread::sleep_until(proximo);
    // The next slot advances from the previous slot, not from when the reply arrived, so slow
    // replies do not slow the pace; the loop ends once a slot would reach `fim`.
    while (proximo < fim) {
        auto corpo = c.pedir("/launcher_api.php?acao=avisos", chave, nullptr, lat, m);
        RespostaAvisos r;
        // A 200 reply still fails if it does not parse, is not OK, reports an invalid key, or has
        // no Farm or an empty one; main sets up a farm for every launcher so a Farm is expected.
        if (corpo && (!json::ler(*corpo, r).ok() || !r.OK || r.ChaveInvalida || !r.Farm || r.Farm->empty())) ++m.falhas;
        proximo += std::chrono::seconds(1);
        std::this_thread::sleep_until(proximo);
    }
    m.anotar(lat);
}

// What one voice member sent and received, checked at the end.
struct Membro {
    std::string chave;
    int64_t id = 0;
    std::vector<int64_t> outros;
    std::set<std::string> enviados;    // "de:para:n" accepted by the service
    // A vector, not a set, so a signal delivered twice appears twice and can be counted as a
    // duplicate.
    std::vector<std::string> recebidos;
    long foraDeOrdem = 0;
};

// Polls signals newer than `desde` and raises `desde` to the largest ID seen. Any ID not above the
// previous highest counts as out of order: with desde 10 and signals 11, 12, 12, the second 12
// counts once.
void estado(Cliente& c, Membro& eu, int64_t& desde, std::vector<double>& lat, Medidas& m) {
    std::string corpo = "desde=" + std::to_string(desde);
    auto r = c.pedir("/voz_api.php?acao=estado", eu.chave, &corpo, lat, m);
    RespostaEstado e;
    if (!r) return;
    if (!json::ler(*r, e).ok() || !e.OK || !e.Sala) {
        ++m.falhas;
        return;
    }
    for (const auto& s : e.Sinais) {
        if (s.ID <= desde) ++eu.foraDeOrdem;
        desde = std::max(desde, s.ID);
        eu.recebidos.push_back(s.Dados);
    }
}

void membroDeVoz(int porta, Membro& eu, Relogio_::time_point fim, bool juntos, Medidas& m) {
    Cliente c(porta);
    std::vector<double> lat;
    int64_t desde = 0;
    long n = 0;
    auto proximo = inicioAleatorio(std::chrono::milliseconds(1500), juntos);
    std::this_thread::sleep_until(proximo);
    while (proximo < fim) {
        estado(c, eu, desde, lat, m);
        // Offers go round-robin to the other members: with 5 members (4 others), n = 5 goes to
        // outros[1]. outros is never empty because --membros is at least 2.
        const int64_t para = eu.outros[size_t(n) % eu.outros.size()];
        // "id:para:n" is unique per sender, since n only grows, so every accepted signal has a
        // distinct text to look for among the receipts.
        const std::string dados = std::to_string(eu.id) + ":" + std::to_string(para) + ":" + std::to_string(n++);
        std::string corpo = "dados=" + dados + "&para=" + std::to_string(para) + "&tipo=offer";
        if (c.pedir("/voz_api.php?acao=sinal", eu.chave, &corpo, lat, m)) eu.enviados.insert(dados);
        proximo += std::chrono::milliseconds(1500);
        std::this_thread::sleep_until(proximo);
    }
    // Let every sender finish, then collect what is still waiting.
    std::this_thread::sleep_until(fim + std::chrono::seconds(3));
    estado(c, eu, desde, lat, m);
    m.anotar(lat);
}

Parametros lerParametros(int argc, char** argv) {
    Parametros p;
    // Options come as name and value pairs; --juntos has no value, so --i makes the loop move on
    // by one. An option left without a value ends the parsing.
    for (int i = 1; i < argc; i += 2) {
        std::string o = argv[i];
        if (o == "--juntos") {
            p.juntos = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) break;
        int v = std::atoi(argv[i + 1]);
        if (o == "--segundos") p.segundos = v;
        else if (o == "--launchers") p.launchers = v;
        else if (o == "--salas") p.salas = v;
        else if (o == "--membros") p.membros = std::max(2, v);
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const Parametros p = lerParametros(argc, argv);
    const fs::path dados = fs::temp_directory_path() / ("servico-carga-" + std::to_string(::getpid()));
    fs::remove_all(dados);
    ConfigServidor config;
    config.dados = dados;
    config.contas.iteracoes = 1000;  // hundreds of set-up logins; the hash cost is not what is measured
    // Every simulated player connects from 127.0.0.1 here.
    config.recepcao.conexoesPorEndereco = 100'000;
    auto servidor = ServidorServico::criar(config);
    if (!servidor) {
        std::fprintf(stderr, "%s\n", servidor.erro().texto().c_str());
        return 1;
    }
    ServidorServico& s = **servidor;
    // Port 0 lets the kernel choose a free port, which escutar returns.
    const int porta = *s.escutar("127.0.0.1", 0);
    std::thread fio([&] { s.rodar(); });

    (void)s.jogo().publicarAviso("EVENTO", "XP em dobro", std::nullopt);
    std::vector<std::string> chavesLancadores;
    // Each launcher gets an account, a personal notice, a character and a farm state, so its
    // avisos replies carry the non-empty Farm that lancador checks for, and then logs in to get
    // its key.
    for (int i = 0; i < p.launchers; ++i) {
        const std::string nome = "lancador" + std::to_string(i);
        (void)s.contas().criar(nome, "senha123");
        auto conta = s.contas().idDe(nome);
        (void)s.jogo().publicarAviso("PESSOAL", "aviso de " + nome, *conta);
        (void)s.jogo().criarPersonagem(*conta, "Farm" + std::to_string(i), 50);
        (void)s.jogo().mudarFarm("Farm" + std::to_string(i), {true, "Caça", "", true, 90, 50});
        chavesLancadores.push_back(login(porta, nome));
    }
    std::vector<Membro> membros(size_t(p.salas * p.membros));
    for (int sala = 0; sala < p.salas; ++sala) {
        for (int k = 0; k < p.membros; ++k) {
            // Members of a room sit together: with 5 members, room 2 member 3 is index 13.
            Membro& m = membros[size_t(sala * p.membros + k)];
            const std::string nome = "voz" + std::to_string(sala) + "x" + std::to_string(k);
            (void)s.contas().criar(nome, "senha123");
            m.id = *s.jogo().criarPersonagem(*s.contas().idDe(nome), "P" + nome, 10);
            (void)s.jogo().entrarGrupo("Sala" + std::to_string(sala), "P" + nome);
            m.chave = login(porta, nome);
        }
        for (int k = 0; k < p.membros; ++k)
            for (int j = 0; j < p.membros; ++j)
                if (j != k) membros[size_t(sala * p.membros + k)].outros.push_back(membros[size_t(sala * p.membros + j)].id);
    }

    std::printf("carga: %d launchers (avisos a cada 1 s), %d salas de %d membros (estado + sinal a cada 1,5 s), %d s%s\n",
                p.launchers, p.salas, p.membros, p.segundos, p.juntos ? ", todos no mesmo instante" : "");
    Medidas medidas;
    const auto fim = Relogio_::now() + std::chrono::seconds(p.segundos);
    std::vector<std::thread> fios;
    // std::ref is needed because std::thread copies its arguments, and every thread must write
    // into the same Medidas and its own Membro.
    for (const auto& chave : chavesLancadores) fios.emplace_back(lancador, porta, chave, fim, p.juntos, std::ref(medidas));
    for (auto& m : membros) fios.emplace_back(membroDeVoz, porta, std::ref(m), fim, p.juntos, std::ref(medidas));
    // Launcher threads end at `fim`; voice threads wait until three seconds after it for their
    // last poll.
    for (auto& f : fios) f.join();

    // Every accepted signal must have reached its addressee exactly once.
    std::map<std::string, int> vistos;
    long enviados = 0, foraDeOrdem = 0;
    for (const auto& m : membros) {
        enviados += long(m.enviados.size());
        foraDeOrdem += m.foraDeOrdem;
        for (const auto& d : m.recebidos) ++vistos[d];
    }
    long perdidos = 0, duplicados = 0;
    // A signal is lost when the service accepted it but no member ever received it; each text seen
    // n times adds n-1 duplicates.
    for (const auto& m : membros)
        for (const auto& d : m.enviados)
            if (!vistos.count(d)) ++perdidos;
    for (const auto& [d, n] : vistos) duplicados += n - 1;

    s.parar();
    fio.join();
    fs::remove_all(dados);

    auto& lat = medidas.latenciasMs;
    const size_t total = lat.size();
    // Percentile 100 serves as the maximum.
    const double p50 = percentil(lat, 50), p99 = percentil(lat, 99), maximo = percentil(lat, 100);
    // The rate divides by the configured seconds, leaving out set-up and the voice threads' final
    // wait.
    std::printf("pedidos: %zu (%.0f/s)  falhas: %ld\n", total, double(total) / p.segundos, medidas.falhas.load());
    std::printf("sinais: %ld enviados, %ld perdidos, %ld duplicados, %ld fora de ordem\n", enviados, perdidos,
                duplicados, foraDeOrdem);
    std::printf("latência: p50 %.2f ms  p99 %.2f ms  máx %.2f ms\n", p50, p99, maximo);
    const bool ok = medidas.falhas == 0 && perdidos == 0 && duplicados == 0 && foraDeOrdem == 0;
    std::printf("%s\n", ok ? "OK" : "FALHOU");
    return ok ? 0 : 1;
}
