/*
 * Tests the launcher's API client in two parts. One is the encoding of forms into request bodies.
 * The other is chamarAPI against the fixture's fake server, where the request is checked for its
 * method (GET without a form, POST with one) and its headers. User agent is sent once, X-Chave
 * only with a readable stored key, and the form type only on POST. The response side covers
 * decoding rules, a size limit, a timeout and an unreachable server.
 */
#include "fixture.hpp"
#include "sessao/api.hpp"
#include "sessao/avisos.hpp"
#include "sessao/conta.hpp"

namespace {

using sessao::Formulario;

// Names come out sorted by byte value ("Z" before "a"), unreserved characters "A-Za-z0-9-_.~" pass
// unchanged, a space becomes '+', and every other byte, UTF-8 included, becomes %XX. A name with
// several values is repeated once per value.
TEST(Formulario, CodificaNomesEmOrdemEValoresEscapados) {
    struct Caso { const char* nome; Formulario f; const char* corpo; };
    const Caso casos[] = {
        {"vazio", {}, ""},
        {"ordem de bytes", {{"senha", {"x"}}, {"login", {"y"}}, {"Z", {"1"}}, {"a", {"2"}}}, "Z=1&a=2&login=y&senha=x"},
        {"reservados", {{"senha", {"a&b=c+d e"}}}, "senha=a%26b%3Dc%2Bd+e"},
        {"livres", {{"k", {"AZaz09-_.~"}}}, "k=AZaz09-_.~"},
        {"utf-8 e controle", {{"nome", {"ção\n/%"}}}, "nome=%C3%A7%C3%A3o%0A%2F%25"},
        {"nome escapado", {{"a b", {""}}}, "a+b="},
        {"varios valores", {{"v", {"1", "2"}}}, "v=1&v=2"},
    };
    for (const auto& c : casos) EXPECT_EQ(sessao::codificarFormulario(c.f), c.corpo) << c.nome;
}

struct ClienteAPITeste : SessaoTeste {};

// A nullopt form gives a GET with no body and no content type; with no stored key, no X-Chave
// either.
TEST_F(ClienteAPITeste, GetSemChaveNaoLevaCorpoNemContentType) {
    sessao::respostaAvisos r;
    ASSERT_TRUE(s->api.chamarAPI("avisos", std::nullopt, r));
    auto q = servidor.ultimo();
    EXPECT_EQ(q.metodo, "GET");
    EXPECT_EQ(q.acao, "avisos");
    EXPECT_EQ(q.corpo, "");
    EXPECT_EQ(q.quantos("content-type"), 0u);
    EXPECT_EQ(q.quantos("x-chave"), 0u);
    EXPECT_EQ(q.quantos("user-agent"), 1u);
    EXPECT_EQ(q.cabecalho("user-agent"), "QuorvintelLauncher/" QUORVINTEL_VERSAO);
    EXPECT_TRUE(r.OK);
}

// The stored key comes back unchanged in X-Chave, '+', '/', '=' and space included. An empty form
// still makes a POST with the form content type.
TEST_F(ClienteAPITeste, ChaveGuardadaVaiEmXChave) {
    guardarChave("chave+/= secreta");
    json::Objeto r;
    ASSERT_TRUE(s->api.chamarAPI("sair", Formulario{}, r));
    auto q = servidor.ultimo();
    EXPECT_EQ(q.metodo, "POST");
    EXPECT_EQ(q.corpo, "");
    EXPECT_EQ(q.cabecalho("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(q.quantos("content-type"), 1u);
    EXPECT_EQ(q.cabecalho("x-chave"), "chave+/= secreta");
    EXPECT_EQ(q.quantos("x-chave"), 1u);
    EXPECT_EQ(q.quantos("user-agent"), 1u);
}

// A config key the client cannot read leaves X-Chave out but does not fail the call.
TEST_F(ClienteAPITeste, ChaveQueNaoSeLeNaoImpedeOPedido) {
    {
        std::lock_guard l(estado.travaConfig);
        estado.configAtual.Chave = "não é base64";
    }
    sessao::respostaAvisos r;
    ASSERT_TRUE(s->api.chamarAPI("avisos", std::nullopt, r));
    EXPECT_EQ(servidor.ultimo().quantos("x-chave"), 0u);
}

// JSON bodies are decoded whatever the HTTP status, and only the first value counts. Keys
// differing only in case are accepted, and null decodes to defaults. Non-JSON, empty or mistyped
// bodies fail. Trailing whitespace past limiteResposta is tolerated, but a value whose own text
// passes it fails.
TEST_F(ClienteAPITeste, RespostasDecodificadasOuRecusadas) {
    struct Caso { const char* nome; RespostaAPI resp; bool ok; bool okLido; std::string msg; };
    std::string grande = R"({"ok":true,"msg":"m"})" + std::string(sessao::limiteResposta + 100, ' ');
    std::string passaDoLimite = R"({"ok":true,"msg":")" + std::string(sessao::limiteResposta, 'a') + R"("})";
    const Caso casos[] = {
        {"status 500 com json", {R"({"ok":false,"msg":"Senha errada."})", 500}, true, false, "Senha errada."},
        {"so o primeiro valor", {R"({"ok":true} {"ok":false} lixo)"}, true, true, ""},
        {"maiusculas", {R"({"OK":true,"Msg":"x"})"}, true, true, "x"},
        {"null", {"null"}, true, false, ""},
        {"html", {"<html>erro</html>", 502}, false, false, ""},
        {"vazio", {""}, false, false, ""},
        {"tipo errado", {R"({"ok":"sim"})"}, false, false, ""},
        {"maior que 1 MiB, valor dentro", {grande}, true, true, "m"},
        {"valor passa de 1 MiB", {passaDoLimite}, false, false, ""},
    };
    for (const auto& c : casos) {
        servidor.responder("login", c.resp);
        sessao::respostaLogin r;
        Status st = s->api.chamarAPI("login", Formulario{{"login", {"a"}}}, r);
        EXPECT_EQ(st.ok(), c.ok) << c.nome;
        if (st.ok() && c.ok) {
            EXPECT_EQ(r.OK, c.okLido) << c.nome;
            EXPECT_EQ(r.Msg, c.msg) << c.nome;
        }
    }
}

// With a 300 ms limit and a reply delayed 1500 ms, the call must fail well before the reply. Port
// 1 on loopback has no listener, so the second call fails too.
TEST_F(ClienteAPITeste, LimiteDeTempoEServidorAusente) {
    s->api.limite = std::chrono::milliseconds(300);
    servidor.responder("avisos", RespostaAPI{R"({"ok":true})", 200, std::chrono::milliseconds(1500)});
    sessao::respostaAvisos r;
    auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(s->api.chamarAPI("avisos", std::nullopt, r));
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(1400));

    sessao::ClienteAPI longe("http://127.0.0.1:1", transporteReal(), estado, cofre);
    EXPECT_FALSE(longe.chamarAPI("avisos", std::nullopt, r));
}

}  // namespace
