/*
 * Tests sessao::entrar and sessao::sairConta against the loopback launcher API. Tasks run inline,
 * so page calls, the saved launcher.json and the wake queue can be read right after each call. A
 * successful login posts a form-encoded body, saves the account and the key in protected form,
 * clears fazendaAnterior and queues a wake-up. Refusals save nothing and wake nothing. Logout
 * posts "sair" with the stored key in the x-chave header, and it forgets the account and the key
 * even when the server cannot be reached. The last test checks that no network request runs while
 * travaConfig is held.
 */
#include "fixture.hpp"
#include "sessao/conta.hpp"
#include "apoio/transporte.hpp"

namespace {

// Wraps the expected JSON in the page call that login results are delivered through.
struct ContaTeste : SessaoTeste {
    std::string resultado(const std::string& json) { return "resultadoLogin(" + json + ")"; }
};

TEST_F(ContaTeste, LoginAceitoGuardaContaEChaveProtegida) {
    // A value is set here so the test can show that a successful login clears it.
    estado.fazendaAnterior = std::map<int64_t, bool>{{1, true}};
    servidor.responder("login", R"({"ok":true,"conta":"Fulano","chave":"k-123"})");
    sessao::entrar(*s, "fulano", "a&b=c+d e");

    auto q = servidor.ultimo();
    EXPECT_EQ(q.metodo, "POST");
    // Form encoding: '&', '=' and '+' are percent-escaped, and the space becomes '+'.
    EXPECT_EQ(q.corpo, "login=fulano&senha=a%26b%3Dc%2Bd+e");
    // The page receives only conta and ok, in sorted key order. The key is never forwarded.
    EXPECT_EQ(naPagina(), std::vector<std::string>{resultado(R"({"conta":"Fulano","ok":true})")});

    Config c = salvo();
    EXPECT_EQ(c.Conta, "Fulano");
    EXPECT_NE(c.Chave, "");
    EXPECT_EQ(c.Chave.find("k-123"), std::string::npos) << "the key is never stored in the clear";
    // lerChave opens the saved form with the same store and returns the key the server sent.
    EXPECT_EQ(sessao::lerChave(estado, cofre), "k-123");
    EXPECT_FALSE(estado.fazendaAnterior);
    // tentarTirar succeeds only if a wake-up item was queued.
    EXPECT_TRUE(estado.filaDespertar.tentarTirar()) << "the watcher must poll at once";
}

// A reply with ok true but no chave counts as a refusal, and its msg is passed on. A missing msg,
// a body that is not JSON, or a non-boolean ok all produce the default no-connection message. An
// HTTP 500 that carries JSON still passes its msg through.
TEST_F(ContaTeste, DesfechosRecusados) {
    struct Caso { const char* nome; RespostaAPI resp; const char* pagina; };
    const Caso casos[] = {
        {"recusado com msg", {R"({"ok":false,"msg":"Senha inválida."})"}, R"({"msg":"Senha inválida.","ok":false})"},
        {"recusado sem msg", {R"({"ok":false})"}, R"({"msg":"Sem conexão com o servidor. Tente de novo.","ok":false})"},
        {"ok sem chave", {R"({"ok":true,"msg":"Conta bloqueada.","conta":"F"})"}, R"({"msg":"Conta bloqueada.","ok":false})"},
        {"status 500 com json", {R"({"ok":false,"msg":"Manutenção."})", 500}, R"({"msg":"Manutenção.","ok":false})"},
        {"nao e json", {"<h1>502</h1>", 502}, R"({"msg":"Sem conexão com o servidor. Tente de novo.","ok":false})"},
        {"tipo errado com msg", {R"({"ok":1,"msg":"x"})"}, R"({"msg":"Sem conexão com o servidor. Tente de novo.","ok":false})"},
    };
    for (const auto& c : casos) {
        servidor.responder("login", c.resp);
        sessao::entrar(*s, "fulano", "senha");
        EXPECT_EQ(naPagina(), std::vector<std::string>{resultado(c.pagina)}) << c.nome;
        // A refused login must not write launcher.json.
        EXPECT_FALSE(existeArquivo()) << c.nome << ": nothing is stored";
        EXPECT_FALSE(estado.filaDespertar.tentarTirar()) << c.nome;
    }
}

// The key already stored is sent in the x-chave header of the login request. An empty account name
// is saved as empty, while the new key replaces the old one.
TEST_F(ContaTeste, LoginComContaVaziaEChaveAntigaNoCabecalho) {
    guardarChave("antiga");
    servidor.responder("login", R"({"ok":true,"conta":"","chave":"nova"})");
    sessao::entrar(*s, "x", "y");
    EXPECT_EQ(servidor.ultimo().cabecalho("x-chave"), "antiga");
    EXPECT_EQ(naPagina(), std::vector<std::string>{resultado(R"({"conta":"","ok":true})")});
    EXPECT_EQ(salvo().Conta, "");
    EXPECT_EQ(sessao::lerChave(estado, cofre), "nova");
}

// With no secret service, the login still reports ok and saves the account. Chave stays empty
// because protegerChave returns "".
TEST_F(ContaTeste, SemServicoDeSegredosOLoginValeMasSemChave) {
    cofre.semServico();
    servidor.responder("login", R"({"ok":true,"conta":"Fulano","chave":"k"})");
    sessao::entrar(*s, "x", "y");
    EXPECT_EQ(naPagina(), std::vector<std::string>{resultado(R"({"conta":"Fulano","ok":true})")});
    Config c = salvo();
    EXPECT_EQ(c.Conta, "Fulano");
    EXPECT_EQ(c.Chave, "");
}

// The test depends on nothing answering at port 1 on loopback, so the request fails to connect.
// The local Sessao needs its own inline iniciarTarefa, because the fixture set one up only for *s.
TEST_F(ContaTeste, ServidorForaDoArDizSemConexao) {
    sessao::Sessao longe(estado, cofre, p, transporteReal(), "http://127.0.0.1:1");
    longe.iniciarTarefa = [](Tarefas::Trabalho t) { t({}); return true; };
    sessao::entrar(longe, "x", "y");
    EXPECT_EQ(naPagina(),
              std::vector<std::string>{resultado(R"({"msg":"Sem conexão com o servidor. Tente de novo.","ok":false})")});
}

// UltimoAviso must survive logout, while fazendaAnterior is cleared and a wake-up is queued.
TEST_F(ContaTeste, SairAvisaOServicoEEsqueceAConta) {
    guardarChave("k-sair");
    {
        std::lock_guard l(estado.travaConfig);
        estado.configAtual.UltimoAviso = 42;
        estado.fazendaAnterior = std::map<int64_t, bool>{{7, true}};
    }
    sessao::sairConta(*s);
    auto q = servidor.ultimo();
    EXPECT_EQ(q.acao, "sair");
    EXPECT_EQ(q.metodo, "POST");
    // Logout sends an empty body and identifies itself only through the header.
    EXPECT_EQ(q.corpo, "");
    EXPECT_EQ(q.cabecalho("x-chave"), "k-sair");
    EXPECT_EQ(naPagina(), std::vector<std::string>{"contaSaiu()"});
    Config c = salvo();
    EXPECT_EQ(c.Conta, "");
    EXPECT_EQ(c.Chave, "");
    EXPECT_EQ(c.UltimoAviso, 42) << "notices seen stay seen";
    EXPECT_FALSE(estado.fazendaAnterior);
    EXPECT_TRUE(estado.filaDespertar.tentarTirar());
}

// The local config is cleared even though the "sair" request never reaches a server.
TEST_F(ContaTeste, SairComServicoForaDoArEsqueceMesmoAssim) {
    guardarChave("k");
    sessao::Sessao longe(estado, cofre, p, transporteReal(), "http://127.0.0.1:1");
    longe.iniciarTarefa = [](Tarefas::Trabalho t) { t({}); return true; };
    sessao::sairConta(longe);
    EXPECT_EQ(naPagina(), std::vector<std::string>{"contaSaiu()"});
    EXPECT_EQ(salvo().Chave, "");
    EXPECT_EQ(salvo().Conta, "");
}

// Pointing dados at a directory that does not exist makes the save fail. The login result and the
// in-memory config must still hold the new values.
TEST_F(ContaTeste, FalhaAoSalvarMantemOsValoresEmMemoria) {
    estado.dados = dados / "nao-existe";
    servidor.responder("login", R"({"ok":true,"conta":"Fulano","chave":"k"})");
    sessao::entrar(*s, "x", "y");
    EXPECT_EQ(naPagina(), std::vector<std::string>{resultado(R"({"conta":"Fulano","ok":true})")});
    EXPECT_EQ(estado.lerConfig([](const Config& c) { return c.Conta; }), "Fulano");
    EXPECT_EQ(sessao::lerChave(estado, cofre), "k");
}

// conferir runs on the server thread while the client waits for each reply. A successful try_lock
// there shows that travaConfig is free during that request.
TEST_F(ContaTeste, NenhumaChamadaSeguraATravaDuranteARede) {
    guardarChave("k");
    int livre = 0, chamadas = 0;
    auto conferir = [&] {
        ++chamadas;
        if (estado.travaConfig.try_lock()) {
            ++livre;
            estado.travaConfig.unlock();
        }
    };
    servidor.responder("login", RespostaAPI{R"({"ok":true,"conta":"F","chave":"k2"})", 200, {}, conferir});
    servidor.responder("sair", RespostaAPI{"{}", 200, {}, conferir});
    sessao::entrar(*s, "x", "y");
    sessao::sairConta(*s);
    // A count of 2 shows both hooks ran, so the two free-lock counts really cover login and
    // logout.
    EXPECT_EQ(chamadas, 2);
    EXPECT_EQ(livre, 2);
}

}  // namespace
