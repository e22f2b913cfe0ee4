/*
 * Tests the notice poller. consultarAvisos fetches "avisos" with GET, hands the page a rebuilt
 * copy as mostrarAvisos(...), then may add tray balloons: one for each notice id above the stored
 * UltimoAviso, in ascending order, and one for each farm character that went from active to
 * inactive since the last good poll. Farm state lives in estado.fazendaAnterior, and UltimoAviso
 * is saved to the config. A chave_invalida reply forgets the account before the board is shown.
 * passoVigia runs one poll and then one pause sized by window visibility, and vigiarAvisos repeats
 * steps until its stop token fires.
 */
#include "fixture.hpp"
#include "sessao/avisos.hpp"
#include "sessao/conta.hpp"

namespace {

using namespace std::chrono_literals;

struct AvisosTeste : SessaoTeste {
    // Each id gives tag "T<id>" and text "aviso <id>", so its balloon reads "balao[T<id>|aviso
    // <id>]".
    static std::string avisos(std::initializer_list<int> ids) {
        std::string s = R"({"ok":true,"avisos":[)";
        bool primeiro = true;
        for (int id : ids) {
            if (!primeiro) s += ',';
            primeiro = false;
            s += R"({"id":)" + std::to_string(id) + R"(,"tag":"T)" + std::to_string(id) + R"(","texto":"aviso )" +
                 std::to_string(id) + R"("})";
        }
        return s + "]}";
    }
    // One farm entry, id 3, character Zed, with the given active flag and report.
    static std::string farm(bool ativo, const std::string& relatorio = "") {
        return std::string(R"({"ok":true,"farm":[{"id":3,"personagem":"Zed","ativo":)") + (ativo ? "true" : "false") +
               R"(,"relatorio":")" + relatorio + R"("}]})";
    }
    // Sets the last notice id already seen and whether balloons are on, under the config lock.
    void config(int64_t ultimo, bool baloes) {
        std::lock_guard l(estado.travaConfig);
        estado.configAtual.UltimoAviso = ultimo;
        estado.configAtual.AvisosBandeja = baloes;
    }
    int64_t ultimoAviso() { return estado.lerConfig([](const Config& c) { return c.UltimoAviso; }); }
    // Only the page calls that are balloons, recognised by the "balao[" prefix.
    std::vector<std::string> baloes() {
        std::vector<std::string> b;
        for (auto& x : naPagina())
            if (x.rfind("balao[", 0) == 0) b.push_back(x);
        return b;
    }
    std::vector<std::string> consultar(const std::string& corpo) {
        servidor.responder("avisos", corpo);
        sessao::consultarAvisos(*s);
        return naPagina();
    }
};

TEST_F(AvisosTeste, RespostaVaiAPaginaInteiraENaOrdem) {
    auto v = consultar(R"({"ok":true,"extra":1,"avisos":[{"id":1,"tag":"a","texto":"<b>","pessoal":true,"x":2}]})");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], R"(mostrarAvisos({"ok":true,"conta":null,"avisos":[{"id":1,"tag":"a","texto":"\u003cb\u003e",)"
                    R"("pessoal":true}],"farm":null,"chave_invalida":false}))");

    v = consultar(R"({"ok":true,"conta":"F","avisos":[],"farm":[{"id":1,"personagem":"P","nivel":90,"ativo":true,)"
                  R"("modo":"M","relatorio":"","vivo":true,"hp":50,"mp":40}]})");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], R"(mostrarAvisos({"ok":true,"conta":"F","avisos":[],"farm":[{"id":1,"personagem":"P",)"
                    R"("nivel":90,"ativo":true,"modo":"M","relatorio":"","vivo":true,"hp":50,"mp":40}],)"
                    R"("chave_invalida":false}))");
}

TEST_F(AvisosTeste, PedidoEUmGetComAChaveQuandoHa) {
    guardarChave("k9");
    consultar(avisos({}));
    auto q = servidor.ultimo();
    EXPECT_EQ(q.metodo, "GET");
    EXPECT_EQ(q.acao, "avisos");
    EXPECT_EQ(q.cabecalho("x-chave"), "k9");
}

// A fresh config has no balloons for existing notices: only the highest id, 9, is stored and
// saved.
TEST_F(AvisosTeste, PrimeiraConsultaSoGuardaOMaiorNumero) {
    auto v = consultar(avisos({5, 7, 9}));
    EXPECT_EQ(v.size(), 1u) << "no balloon on a fresh install";
    EXPECT_EQ(ultimoAviso(), 9);
    EXPECT_EQ(salvo().UltimoAviso, 9);
}

// With the bar at 9, ids 12 and 10 are new and shown ascending after the board; 9 is not above the
// bar.
TEST_F(AvisosTeste, NovosAvisosDoUltimoAoPrimeiroDepoisDaPagina) {
    config(9, true);
    auto v = consultar(avisos({12, 10, 9}));
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].rfind("mostrarAvisos(", 0), 0u) << "the board comes before the balloons";
    EXPECT_EQ(v[1], "balao[T10|aviso 10]");
    EXPECT_EQ(v[2], "balao[T12|aviso 12]");
    EXPECT_EQ(ultimoAviso(), 12);
    EXPECT_EQ(salvo().UltimoAviso, 12);
}

// With balloons off the bar still moves to 12, so turning them on later replays nothing.
TEST_F(AvisosTeste, BaloesDesligadosAvancamMesmoAssim) {
    config(9, false);
    EXPECT_EQ(consultar(avisos({12, 10, 9})).size(), 1u);
    EXPECT_EQ(salvo().UltimoAviso, 12);
    config(12, true);
    EXPECT_TRUE(baloes().empty());
    consultar(avisos({12, 10, 9}));
    EXPECT_TRUE(baloes().empty()) << "turning balloons on replays nothing";
}

// Ids 20, 3 and 11 are none above 20, so nothing changes and the config file is never written; 21
// is new.
TEST_F(AvisosTeste, NumerosAbaixoDaBarraNaoMudamNada) {
    config(20, true);
    EXPECT_EQ(consultar(avisos({20, 3, 11})).size(), 1u);
    EXPECT_EQ(ultimoAviso(), 20);
    EXPECT_FALSE(existeArquivo()) << "nothing grew, so nothing is saved";
    auto v = consultar(avisos({21, 20}));
    EXPECT_EQ(v.back(), "balao[T21|aviso 21]");
}

// A balloon comes only on the change of id 3 from active to inactive. Its text uses the report
// when there is one, else a fixed phrase. Farm state is reset per case so each starts with nothing
// known.
TEST_F(AvisosTeste, FazendaQueParaDaUmBalaoSo) {
    struct Caso { const char* nome; std::string relatorio; const char* balao; };
    const Caso casos[] = {
        {"sem relatorio", "", "balao[FARM PAROU|Zed parou de farmar.]"},
        {"com relatorio", "morreu no mapa 3", "balao[FARM PAROU|Zed: morreu no mapa 3]"},
    };
    for (const auto& c : casos) {
        estado.fazendaAnterior.reset();
        EXPECT_EQ(consultar(farm(true)).size(), 1u) << c.nome;
        auto v = consultar(farm(false, c.relatorio));
        ASSERT_EQ(v.size(), 2u) << c.nome;
        EXPECT_EQ(v[1], c.balao) << c.nome;
        EXPECT_EQ(consultar(farm(false, c.relatorio)).size(), 1u) << c.nome << ": still stopped, no new balloon";
    }
}

// With no earlier state there is no change to report, so a character first seen stopped gives no
// balloon.
TEST_F(AvisosTeste, FazendaParadaJaNaPrimeiraVistaNaoAvisa) {
    EXPECT_EQ(consultar(farm(false)).size(), 1u);
    EXPECT_EQ(consultar(farm(false)).size(), 1u);
}

// A failed poll (ok false, non-JSON, farm not a list) sends nothing to the page and keeps the last
// farm state, so the later stop is still caught.
TEST_F(AvisosTeste, ConsultaFalhaNaoApagaOQueAFazendaEra) {
    consultar(farm(true));
    for (const char* ruim : {R"({"ok":false,"farm":[]})", "<html>", R"({"ok":true,"farm":"x"})"})
        EXPECT_TRUE(consultar(ruim).empty()) << ruim;
    auto v = consultar(farm(false));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1], "balao[FARM PAROU|Zed parou de farmar.]");
}

// A character missing from a good poll is forgotten, so seeing it stopped later is not a change.
TEST_F(AvisosTeste, FazendaSumidaEEsquecida) {
    consultar(farm(true));
    consultar(R"({"ok":true,"farm":[]})");
    EXPECT_EQ(consultar(farm(false)).size(), 1u);
}

// AvisosBandeja off also silences farm balloons.
TEST_F(AvisosTeste, BaloesDeFazendaDesligados) {
    config(0, false);
    consultar(farm(true));
    EXPECT_EQ(consultar(farm(false)).size(), 1u);
}

// contaSaiu() comes first and the saved account and key are cleared. The farm state is cleared as
// well, so Zed going inactive gives no balloon. The board follows with chave_invalida true.
TEST_F(AvisosTeste, ChaveInvalidaEsqueceAContaAntesDoQuadro) {
    guardarChave("velha");
    estado.fazendaAnterior = std::map<int64_t, bool>{{3, true}};
    auto v = consultar(R"({"ok":true,"chave_invalida":true,"farm":[{"id":3,"personagem":"Zed","ativo":false}]})");
    ASSERT_EQ(v.size(), 2u) << "no farm balloon: the forget cleared the farm state";
    EXPECT_EQ(v[0], "contaSaiu()");
    EXPECT_EQ(v[1].rfind("mostrarAvisos(", 0), 0u);
    EXPECT_NE(v[1].find(R"("chave_invalida":true)"), std::string::npos);
    Config c = salvo();
    EXPECT_EQ(c.Conta, "");
    EXPECT_EQ(c.Chave, "");
}

// Without ok the flag is ignored: nothing reaches the page and the stored key stays.
TEST_F(AvisosTeste, ChaveInvalidaSemOkEIgnorada) {
    guardarChave("k");
    EXPECT_TRUE(consultar(R"({"ok":false,"chave_invalida":true})").empty());
    EXPECT_EQ(sessao::lerChave(estado, cofre), "k");
}

struct VigiaTeste : AvisosTeste {
    std::vector<std::chrono::seconds> pausas;
    // Stands for the real pause without sleeping: records it and takes any
    // pending wake-up signal, as the real wait would at once.
    sessao::Esperar esperar = [this](std::chrono::seconds p) {
        pausas.push_back(p);
        estado.filaDespertar.tentarTirar();
    };
};

// Pauses are 15 s with the window visible and 60 s hidden, chosen when the pause begins. Each step
// polls once, before its pause.
TEST_F(VigiaTeste, PausaSegueAJanelaNoComecoDaPausa) {
    servidor.responder("avisos", avisos({}));
    sessao::passoVigia(*s, esperar);
    estado.janelaEscondida = 1;
    sessao::passoVigia(*s, esperar);
    estado.janelaEscondida = 0;
    sessao::passoVigia(*s, esperar);
    EXPECT_EQ(pausas, (std::vector<std::chrono::seconds>{15s, 60s, 15s}));
    EXPECT_EQ(servidor.pedidos().size(), 3u) << "one poll per step, the first before any pause";

    // Hiding the window during a pause does not lengthen the pause already begun.
    sessao::Esperar escondeDurante = [&](std::chrono::seconds p) {
        pausas.push_back(p);
        estado.janelaEscondida = 1;
    };
    pausas.clear();
    sessao::passoVigia(*s, escondeDurante);
    sessao::passoVigia(*s, esperar);
    EXPECT_EQ(pausas, (std::vector<std::chrono::seconds>{15s, 60s}));
}

// Three wake signals during the poll collapse into one pending wake, which ends the real 60 s
// pause at once and leaves the queue empty.
TEST_F(VigiaTeste, SinaisDuranteAConsultaEncurtamAPausaUmaVez) {
    RespostaAPI r{avisos({})};
    r.durante = [this] {
        estado.filaDespertar.sinalizar();
        estado.filaDespertar.sinalizar();
        estado.filaDespertar.sinalizar();
    };
    servidor.responder("avisos", r);
    estado.janelaEscondida = 1;
    // The real wait: a 60 s pause that the pending signal ends at once.
    auto inicio = std::chrono::steady_clock::now();
    sessao::passoVigia(*s, [this](std::chrono::seconds p) { estado.filaDespertar.esperar(p); });
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 30s);
    EXPECT_FALSE(estado.filaDespertar.tentarTirar()) << "several signals count as one";
}

// An unreachable server still gives one 15 s pause and sends nothing to the page.
TEST_F(VigiaTeste, ConsultaFalhaSegueOCompasso) {
    sessao::Sessao longe(estado, cofre, p, transporteReal(), "http://127.0.0.1:1");
    sessao::passoVigia(longe, esperar);
    EXPECT_EQ(pausas, std::vector<std::chrono::seconds>{15s});
    EXPECT_TRUE(naPagina().empty());
}

}  // namespace

namespace {

// The watcher runs on its own thread with the real wait bound to the stop token. After waiting up
// to 5 s for its first request, request_stop ends the pause and vigiarAvisos returns without a
// second poll. Notice 50 had already been stored.
TEST_F(VigiaTeste, UmPedidoDeParadaEncerraOVigiaNaPausa) {
    servidor.responder("avisos", avisos({50}));
    std::stop_source fonte;
    auto parar = fonte.get_token();
    std::thread vigia([&] {
        sessao::vigiarAvisos(*s, [&](std::chrono::seconds p) { estado.filaDespertar.esperar(p, parar); }, parar);
    });
    for (int i = 0; i < 500 && servidor.pedidos().empty(); ++i) std::this_thread::sleep_for(10ms);
    // The watcher is in its 15 s pause now; the stop must end it there.
    fonte.request_stop();
    vigia.join();
    EXPECT_EQ(servidor.pedidos().size(), 1u);
    EXPECT_EQ(ultimoAviso(), 50);
}

}  // namespace
