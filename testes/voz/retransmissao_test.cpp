/*
 * Tests voz::chamarVoz, which sends a form-encoded request to the loopback voice API and turns the
 * reply into a result object. When an HTTP reply arrives, its status is written into the object. A
 * body that is not an object, or an object larger than 1 MiB, becomes ok false. A transport
 * failure or a timeout gives {"ok":false} with no status. The request body comes from
 * voz::formulario, and the X-Chave header comes from r.lerChave. The last fixture routes vozChamar
 * through the real bridge: each accepted call starts a task thread that ends in one vozResposta
 * page call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "apoio/servidor_loopback.hpp"
#include "base/ponte.hpp"
#include "plataforma/teste/host_falso.hpp"
#include "voz/retransmissao.hpp"
#include "apoio/transporte.hpp"

namespace {

// What the voice API saw of the last request.
struct Visto {
    std::string acao, corpo, tipo, chave;
    // Separates a missing X-Chave header from a header that is present but empty.
    bool temChave = false;
};

// The handler records the last request and answers with corpoResposta and statusResposta, so a
// test sets these before each call.
struct RetransmissaoTeste : ::testing::Test {
    ServidorLoopback s;
    std::mutex m;
    Visto visto;
    std::string corpoResposta;
    int statusResposta = 200;
    voz::Retransmissao r;

    void SetUp() override {
        s.srv.Post("/voz_api.php", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard l(m);
            // The handler runs on the server thread, so visto is written and read only under m.
            visto = {req.get_param_value("acao"), req.body, req.get_header_value("Content-Type"),
                     req.get_header_value("X-Chave"), req.has_header("X-Chave")};
            res.status = statusResposta;
            res.set_content(corpoResposta, "application/json");
        });
        s.iniciar();
        r.servico = s.base();
        r.transporte = &transporteReal();
    }

    // Serializes the result so cases compare as text. Keys come out sorted, as the expected
    // strings show.
    std::string chamar(const std::string& acao, const voz::Campos& campos = {}) {
        return json::escrever(json::Valor(voz::chamarVoz(r, acao, campos)));
    }
};

TEST_F(RetransmissaoTeste, RespostasDoServico) {
    const std::string objetoGrande = R"({"ok":true,"x":")" + std::string(1048576, 'a') + R"("})";
    const std::string objetoCabe = R"({"ok":true,"sala":7})";
    struct Caso { const char* nome; int status; std::string corpo; std::string esperado; };
    const Caso casos[] = {
        {"página de erro HTML", 502, "<html><body>Bad Gateway</body></html>", R"({"ok":false,"status":502})"},
        {"objeto que passa de 1 MiB", 200, objetoGrande, R"({"ok":false,"status":200})"},
        {"objeto dentro de 1 MiB com sobra depois", 200, objetoCabe + std::string(2 * 1048576, ' ') + "lixo",
         R"({"ok":true,"sala":7,"status":200})"},
        {"null", 200, "null", R"({"ok":false,"status":200})"},
        {"lista", 200, "[1,2]", R"({"ok":false,"status":200})"},
        {"vazio", 200, "", R"({"ok":false,"status":200})"},
        {"status do próprio serviço", 200, R"({"ok":true,"status":"bom"})", R"({"ok":true,"status":200})"},
        {"erro HTTP com objeto", 403, R"({"ok":false,"erro":"chave"})", R"({"erro":"chave","ok":false,"status":403})"},
        {"números passam como double", 200, R"({"ok":true,"eu":3,"f":1.50,"g":1e2})",
         R"({"eu":3,"f":1.5,"g":100,"ok":true,"status":200})"},
    };
    // Each case sets the reply before its own call, so no case depends on the one before it.
    for (const auto& c : casos) {
        statusResposta = c.status;
        corpoResposta = c.corpo;
        EXPECT_EQ(chamar("estado", {{"desde", "0"}}), c.esperado) << c.nome;
    }
}

// The fields arrive sorted by name (dados, para, tipo) with JSON punctuation escaped. Since
// lerChave is unset, no X-Chave header is sent.
TEST_F(RetransmissaoTeste, PedidoLevaFormularioEChave) {
    corpoResposta = R"({"ok":true})";
    chamar("sinal", {{"tipo", "offer"}, {"para", "12"}, {"dados", R"({"sdp":"v=0 a&b","type":"offer"})"}});
    {
        std::lock_guard l(m);
        EXPECT_EQ(visto.acao, "sinal");
        EXPECT_EQ(visto.tipo, "application/x-www-form-urlencoded");
        EXPECT_EQ(visto.corpo, "dados=%7B%22sdp%22%3A%22v%3D0+a%26b%22%2C%22type%22%3A%22offer%22%7D&para=12&tipo=offer");
        EXPECT_FALSE(visto.temChave) << "no key stored: no X-Chave header at all";
    }

    // Once lerChave returns a value, it is sent in X-Chave. A call with no fields still declares
    // the form content type, with an empty body.
    r.lerChave = [] { return std::optional<std::string>("chave-123"); };
    chamar("sair");
    std::lock_guard l(m);
    EXPECT_EQ(visto.acao, "sair");
    EXPECT_EQ(visto.corpo, "");
    EXPECT_EQ(visto.tipo, "application/x-www-form-urlencoded");
    EXPECT_TRUE(visto.temChave);
    EXPECT_EQ(visto.chave, "chave-123");
}

// Keys sort bytewise, so "B" comes before "a" and "b". UTF-8 bytes are percent-encoded, '~' is
// kept, a space becomes '+' and '+' becomes %2B.
TEST(Formulario, Codificacao) {
    EXPECT_EQ(voz::formulario({}), "");
    EXPECT_EQ(voz::formulario({{"b", "x y"}, {"a", "ção~"}, {"B", "+"}}), "B=%2B&a=%C3%A7%C3%A3o~&b=x+y");
}

// The server is stopped before the call, so the request fails in transport and the result has no
// status field.
TEST(RetransmissaoSemServidor, FalhaDeTransporteNaoTemStatus) {
    ServidorLoopback s;
    s.iniciar();
    voz::Retransmissao r;
    r.servico = s.base();
    r.transporte = &transporteReal();
    s.parar();  // nothing listens on the port any more
    EXPECT_EQ(json::escrever(json::Valor(voz::chamarVoz(r, "estado", {}))), R"({"ok":false})");
}

// The handler holds its reply far longer than the 200 ms limit, so the client gives up and the
// result has no status.
TEST(RetransmissaoLenta, ServicoQueNaoRespondeDentroDoLimiteDaFalhaSemStatus) {
    ServidorLoopback s;
    s.srv.Post("/voz_api.php", [&s](const httplib::Request&, httplib::Response& res) {
        s.esperarAteEncerrar(std::chrono::seconds(5));
        res.set_content(R"({"ok":true})", "application/json");
    });
    s.iniciar();
    voz::Retransmissao r;
    r.servico = s.base();
    r.transporte = &transporteReal();
    r.limite = std::chrono::milliseconds(200);  // the real limit is 10 s; the rule is the same
    EXPECT_EQ(json::escrever(json::Valor(voz::chamarVoz(r, "estado", {{"desde", "0"}}))), R"({"ok":false})");
}

// The binding through the real bridge: one page call per accepted call.
struct VozChamarTeste : RetransmissaoTeste {
    HostFalso host;
    ponte::Ponte p{host};
    std::vector<std::thread> tarefas;

    void SetUp() override {
        RetransmissaoTeste::SetUp();
        // Each task runs on its own thread and is kept in tarefas, so esperarTarefas must join
        // them before results are read.
        r.lancar = [this](Tarefas::Trabalho f) {
            tarefas.emplace_back([f] { f({}); });
            return true;
        };
        // The handler takes a string and a map of texts. A call whose arguments do not match, such
        // as a number inside campos, is refused by the bridge.
        EXPECT_TRUE(p.registrar("vozChamar", [this](std::string acao, voz::Campos campos) {
            voz::vozChamar(r, [this](std::string s) { p.chamarPagina(std::move(s)); }, std::move(acao),
                           std::move(campos));
        }));
    }
    // Joining first ensures every task has queued its page call, and drenar then delivers those
    // calls.
    void esperarTarefas() {
        for (auto& t : tarefas) t.join();
        tarefas.clear();
        host.drenar();
    }
};

// The first two calls are accepted and answered with null. The third is refused, so only two page
// calls appear. Each one carries {"ok":false,"status":200} because the body is "null".
TEST_F(VozChamarTeste, UmaRespostaPorChamadaAceita) {
    corpoResposta = "null";
    host.chamar("vozChamar", R"(["estado",{"desde":"4"}])");
    host.chamar("vozChamar", R"(["a\"b\\c",{}])");
    host.chamar("vozChamar", R"(["sinal",{"para":5}])");  // not all texts: refused by the bridge
    esperarTarefas();

    ASSERT_EQ(host.acertos.size(), 3u);
    EXPECT_EQ(host.acertos[0].json, "null");
    EXPECT_EQ(host.acertos[1].json, "null");
    EXPECT_FALSE(host.acertos[2].ok);

    ASSERT_EQ(host.scripts.size(), 2u);
    // The task threads finish in any order, so the scripts are sorted before they are compared.
    std::sort(host.scripts.begin(), host.scripts.end());
    EXPECT_EQ(host.scripts[0], R"(vozResposta("a\"b\\c",{"ok":false,"status":200}))");
    EXPECT_EQ(host.scripts[1], R"(vozResposta("estado",{"ok":false,"status":200}))");
}

TEST_F(VozChamarTeste, AcaoEObjetoChegamEscapados) {
    corpoResposta = R"({"ok":true,"nome":"</script>"})";
    host.chamar("vozChamar", R"(["estado",{"desde":"0"}])");
    esperarTarefas();
    ASSERT_EQ(host.scripts.size(), 1u);
    EXPECT_EQ(host.scripts[0], R"(vozResposta("estado",{"nome":"\u003c/script\u003e","ok":true,"status":200}))");
}

}  // namespace
