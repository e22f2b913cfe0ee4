// Login floods and slow clients: the throttle per client address, the
// bounded hashing pool, the same work for every name, and legitimate clients
// that keep being answered while an attack runs.
#include <algorithm>

#include "gerador_carga.hpp"
#include "servico_fixture.hpp"
#include "soquete_teste.hpp"

namespace {

// Builds one whole form-encoded login request; Content-Length is the body's byte count, e.g.
// "login=demo&senha=demo123" is 10 + 7 + 7 = 24 bytes.
std::string pedidoLogin(const std::string& nome, const std::string& senha) {
    const std::string corpo = "login=" + nome + "&senha=" + senha;
    return "POST /launcher_api.php?acao=login HTTP/1.1\r\nHost: x\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
}

class Ataque : public ServicoTeste {
protected:
    void configurar(ConfigServidor& c) override {
        // Three failures lock an address.
        c.contas.falhasPorEnderecoAteBloquear = 3;
        c.hashesSimultaneos = 1;
        // One running hash plus two queued means three reservations in all, which the pool test
        // below counts on.
        c.hashesNaFila = 2;
    }
    void SetUp() override {
        ServicoTeste::SetUp();
        criarConta("demo", "demo123");
    }
    // One login from a chosen client address; the whole reply.
    std::string login(const std::string& origem, const std::string& nome, const std::string& senha) {
        // SoqueteTeste connects from the given origem address, so one test can act as several
        // clients.
        SoqueteTeste s(porta, origem);
        s.enviar(pedidoLogin(nome, senha));
        return s.lerResposta();
    }
};

TEST_F(Ataque, FailuresFromOneAddressLockThatAddressWhateverNamesItTries) {
    for (const char* nome : {"ana", "bia", "caio"})
        EXPECT_EQ(statusDe(login("127.0.5.1", nome, "chute")), 401) << nome;
    const std::string r = login("127.0.5.1", "demo", "demo123");
    // The lock is checked before the password, so the right password also gets 429.
    EXPECT_EQ(statusDe(r), 429) << "even the right password, from the locked address";
    EXPECT_NE(r.find("Muitas tentativas erradas"), std::string::npos) << r;
    EXPECT_EQ(statusDe(login("127.0.5.2", "demo", "demo123")), 200) << "other addresses are not locked";
    // Successful logins add no failures, so many logins from one address never lock it.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(statusDe(login("127.0.5.3", "demo", "demo123")), 200) << "players sharing an address log in freely";

    avancar(60'000);
    EXPECT_EQ(statusDe(login("127.0.5.1", "demo", "demo123")), 200);
    // A success does not wipe the address's count: one account of its own
    // must not let an attacker guess at others without limit.
    EXPECT_EQ(statusDe(login("127.0.5.1", "dora", "chute")), 401);
    // A single new failure is enough for a 429 here, because the earlier failures still count.
    EXPECT_EQ(statusDe(login("127.0.5.1", "demo", "demo123")), 429);
}

TEST_F(Ataque, AFullHashingPoolTurnsLoginsAwayAtOnceWithoutCountingThem) {
    std::vector<PoolSenhas::Vaga> ocupadas;
    while (auto v = servidor->senhas().reservar()) ocupadas.push_back(std::move(*v));
    ASSERT_EQ(ocupadas.size(), 3u);
    // Six wrong passwords would pass the lock limit of three if they were counted; each 503 shows
    // the attempt was turned away before any check.
    for (int i = 0; i < 6; ++i) {
        auto r = post("/launcher_api.php?acao=login", "login=demo&senha=errada");
        EXPECT_EQ(r.status, 503);
        EXPECT_EQ(r["msg"], json::Valor("Servidor ocupado com outros logins. Tente de novo em instantes."));
    }
    ocupadas.clear();
    EXPECT_FALSE(entrar("demo", "demo123").empty()) << "turned-away attempts never count toward a lock";
}

TEST_F(Ataque, EveryNameCostsOneHashAndLockedOnesNone) {
    auto& senhas = servidor->senhas();
    struct Caso { const char* nome; std::string origem, conta, senha; int status; long hashes; };
    for (const Caso& c : {
             // Each case uses its own address, so no lock interferes; one hash is spent whether or
             // not the name exists and whether or not the password matches.
             Caso{"unknown name", "127.0.6.1", "ninguem", "demo123", 401, 1},
             Caso{"known name, wrong password", "127.0.6.2", "demo", "errada", 401, 1},
             Caso{"known name, right password", "127.0.6.3", "demo", "demo123", 200, 1},
         }) {
        const long antes = senhas.derivados();
        EXPECT_EQ(statusDe(login(c.origem, c.conta, c.senha)), c.status) << c.nome;
        EXPECT_EQ(senhas.derivados() - antes, c.hashes) << c.nome;
    }
    for (const char* nome : {"eva", "fabio", "gil"}) (void)login("127.0.6.4", nome, "chute");
    const long antes = senhas.derivados();
    EXPECT_EQ(statusDe(login("127.0.6.4", "demo", "demo123")), 429);
    EXPECT_EQ(senhas.derivados(), antes) << "a locked address costs no hash";
}

// A small attack, bounded in time: trickling connections and login flooders
// from a few addresses, while other clients poll the status and notices.
class AtaqueEmCurso : public ServicoTeste {
protected:
    void configurar(ConfigServidor& c) override {
        // Real time replaces the fixture clock, since the load below runs in wall time.
        c.relogio = agoraDoSistema;  // the throttle's locks run on real time here
        c.hashesSimultaneos = 1;
        c.hashesNaFila = 2;
    }
};

TEST_F(AtaqueEmCurso, LegitimateClientsSeeNoErrorAndFloodersGetLocked) {
    liberarDescritores();
    criarConta("demo", "demo123");
    GrupoCarga lentos{"lentos", "POST /voz_api.php?acao=sinal HTTP/1.1\r\nContent-Length: 900\r\n\r\n" +
                                    std::string(900, 'a'),
                      40, origens(10, 4), 0, 100};
    GrupoCarga inundacao{"login", pedidoLogin("x%%%%%%%%", "chute"), 16, origens(11, 2), 0, 0};
    GrupoCarga status{"status", "GET /status.php HTTP/1.1\r\nHost: x\r\n\r\n", 8, origens(12, 4), 20, 0};
    GrupoCarga avisos{"avisos", "GET /launcher_api.php?acao=avisos HTTP/1.1\r\nHost: x\r\n\r\n", 4, origens(13, 2), 50, 0};
    auto m = gerarCarga(porta, {lentos, inundacao, status, avisos}, 1.5);
    // m follows the order the groups were passed in, so m[2] and m[3] are the status and avisos
    // clients, which must see no refusal or failure.
    for (const MedidaGrupo& g : {m[2], m[3]}) {
        EXPECT_GT(g.respostas, 0) << g.nome;
        EXPECT_EQ(g.recusas, 0) << g.nome;
        EXPECT_EQ(g.falhas, 0) << g.nome;
    }
    const auto& login = m[1];
    EXPECT_GT(login.status.count(429), 0u) << "the flooding addresses got locked, though every name was new";
    // 401 for wrong guesses, 429 once the address is locked, 503 when the hashing pool is full; no
    // other status is allowed.
    for (auto [status, n] : login.status) EXPECT_TRUE(status == 401 || status == 429 || status == 503) << status;
    SoqueteTeste jogador(porta, "127.0.14.1");
    jogador.enviar(pedidoLogin("demo", "demo123"));
    EXPECT_EQ(statusDe(jogador.lerResposta()), 200) << "a player from another address still logs in";
}

}  // namespace
