/*
 * Tests the HTTP transport against a real server on loopback. Each fixture case starts a
 * ServidorLoopback with fixed routes, sends an http::Pedido through transporteReal(), and checks
 * either the returned response or the text of its error. The routes cover an echo of headers and
 * body, a 404, a redirect, a stalled reply, an empty body and a 100000-byte body. Other cases add
 * routes of their own or test the address rules and semantiBarraFinal without a server. Stopping
 * is checked both with the request's own stop token and through the TransporteParavel wrapper.
 */
#include "comum/http.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "apoio/servidor_loopback.hpp"
#include "apoio/transporte.hpp"

using namespace std::chrono_literals;

namespace {

// Routes are registered before s.iniciar() so that every one is in place when the server starts
// answering.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        s.srv.Get("/ola", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("ola " + req.get_header_value("User-Agent"), "text/plain");
        });
        s.srv.Post("/eco", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("X-Chave") + "|" + req.get_header_value("Content-Type") + "|" +
                                req.body,
                            "text/plain");
        });
        s.srv.Get("/faltando", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("nada", "text/plain");
        });
        s.srv.Get("/desvio", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ola"); });
        s.srv.Get("/vazio", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        // The handler stalls until the server is shutting down or 5 s pass, so a client that
        // returns sooner must have been ended by its own limit or by a stop.
        s.srv.Get("/lento", [this](const httplib::Request&, httplib::Response& res) {
            s.esperarAteEncerrar(5s);
            res.set_content("tarde", "text/plain");
        });
        s.srv.Get("/grande", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(100000, 'x'), "text/plain");
        });
        s.iniciar();
    }

    // Leaves the method, body and headers at their defaults and sets a 5 s limit, so a hung case
    // fails instead of blocking the suite.
    http::Pedido get(const std::string& caminho) {
        http::Pedido p;
        p.endereco = s.base() + caminho;
        p.limite = 5s;
        return p;
    }

    ServidorLoopback s;
};

// /ola echoes the User-Agent header, so the body shows exactly what the transport sent, with the
// version macro pasted in at compile time.
TEST_F(HttpTest, GetSendsTheLauncherUserAgent) {
    auto r = transporteReal().enviar(get("/ola"));
    ASSERT_TRUE(r) << r.erro().texto();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->corpo, "ola QuorvintelLauncher/" QUORVINTEL_VERSAO);
}

TEST_F(HttpTest, PostCarriesBodyAndHeaders) {
    auto p = get("/eco");
    p.metodo = "POST";
    p.corpo = "conta=a&senha=b c";
    p.cabecalhos = {{"X-Chave", "k1"}, {"Content-Type", "application/x-www-form-urlencoded"}};
    auto r = transporteReal().enviar(p);
    ASSERT_TRUE(r) << r.erro().texto();
    EXPECT_EQ(r->corpo, "k1|application/x-www-form-urlencoded|conta=a&senha=b c");
}

// A 404 still counts as a successful transfer. Only transport failures make the result false.
TEST_F(HttpTest, AnyStatusIsReturnedForTheCallerToJudge) {
    auto r = transporteReal().enviar(get("/faltando"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->corpo, "nada");
}

TEST_F(HttpTest, FollowsRedirects) {
    auto r = transporteReal().enviar(get("/desvio"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->corpo, "ola QuorvintelLauncher/" QUORVINTEL_VERSAO);
}

TEST_F(HttpTest, RedirectTargetsPassTheSameAddressRules) {
    std::atomic<int> alvos{0};
    s.srv.Get("/alvo", [&alvos](const httplib::Request&, httplib::Response& res) {
        ++alvos;
        res.set_content("alvo", "text/plain");
    });
    s.srv.Get("/para", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", req.get_param_value("l"));
    });
    const std::string porta = std::to_string(s.porta());
    struct Caso {
        std::string destino;
        bool seguido;
    } casos[] = {
        {"/alvo", true},
        {"alvo", true},
        {"http://127.0.0.1:" + porta + "/alvo", true},
        {"http://localhost:" + porta + "/alvo", true},
        // Other spellings of loopback are refused as a first address, so as a target too.
        {"http://0x7f000001:" + porta + "/alvo", false},
        {"http://2130706433:" + porta + "/alvo", false},
        {"http://127.1:" + porta + "/alvo", false},
        {"http://017700000001:" + porta + "/alvo", false},
        {"HTTP://0x7f000001:" + porta + "/alvo", false},
        {"//0x7f000001:" + porta + "/alvo", false},
        {"http:/0x7f000001:" + porta + "/alvo", false},
    };
    for (const auto& c : casos) {
        alvos = 0;
        auto p = get("/para");
        httplib::Params q{{"l", c.destino}};
        // Encoding the target as a query parameter keeps its ':' and '/' characters from being
        // read as part of the /para path.
        p.endereco += "?" + httplib::detail::params_to_query_str(q);
        auto r = transporteReal().enviar(p);
        if (c.seguido) {
            ASSERT_TRUE(r) << c.destino << ": " << r.erro().texto();
            EXPECT_EQ(r->status, 200) << c.destino;
            EXPECT_EQ(r->corpo, "alvo") << c.destino;
            EXPECT_EQ(alvos, 1) << c.destino;
            continue;
        }
        ASSERT_FALSE(r) << c.destino;
        // rfind with position 0 only matches at the start, so this is a prefix check. The text
        // after the opening parenthesis is left unchecked.
        EXPECT_EQ(r.erro().texto().rfind("redirecionamento recusado: http sem TLS só é aceito para 127.0.0.1 (", 0), 0u)
            << r.erro().texto();
        EXPECT_EQ(alvos, 0) << c.destino << " was requested";
    }
}

// A 200 ms limit against a reply that stalls for up to 5 s shows the limit covers waiting for the
// reply, not just connecting.
TEST_F(HttpTest, TimeLimitCoversWaitingForTheReply) {
    auto p = get("/lento");
    p.limite = 200ms;
    auto r = transporteReal().enviar(p);
    ASSERT_FALSE(r);
    EXPECT_NE(r.erro().texto().find("timed out"), std::string::npos) << r.erro().texto();
}

// A cap equal to the body size (100000) passes. A cap one byte smaller (99999) fails, and the
// error names the cap.
TEST_F(HttpTest, BodyCapFailsOnlyWhenExceeded) {
    auto p = get("/grande");
    p.maxCorpo = 100000;
    auto r = transporteReal().enviar(p);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->corpo.size(), 100000u);

    p.maxCorpo = 99999;
    auto r2 = transporteReal().enviar(p);
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.erro().texto(), "a resposta passou do limite de 99999 bytes");
}

// When aoReceber is set, the chunks go to the callback and corpo stays empty. ordem records
// "dados" only on the first chunk, so the expected vector proves the status arrived before any
// data and that total collects all 100000 bytes.
TEST_F(HttpTest, StreamingGivesStatusFirstThenChunks) {
    auto p = get("/grande");
    std::vector<std::string> ordem;
    size_t total = 0;
    p.aoIniciar = [&](long st) { ordem.push_back("status " + std::to_string(st)); return true; };
    p.aoReceber = [&](std::string_view d) {
        if (ordem.size() == 1) ordem.push_back("dados");
        total += d.size();
        return true;
    };
    auto r = transporteReal().enviar(p);
    ASSERT_TRUE(r);
    EXPECT_EQ(ordem, (std::vector<std::string>{"status 200", "dados"}));
    EXPECT_EQ(total, 100000u);
    EXPECT_TRUE(r->corpo.empty());
    EXPECT_FALSE(r->interrompido);
}

// Returning false from aoIniciar (status 404) or from aoReceber (first chunk) ends the transfer.
// The result is still a success, with interrompido set, and with no chunk delivered in the first
// case.
TEST_F(HttpTest, StreamingCallerMayStopWithoutError) {
    auto p = get("/faltando");
    bool recebeu = false;
    p.aoIniciar = [](long st) { return st == 200; };
    p.aoReceber = [&](std::string_view) { recebeu = true; return true; };
    auto r = transporteReal().enviar(p);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_TRUE(r->interrompido);
    EXPECT_FALSE(recebeu);

    auto p2 = get("/grande");
    p2.aoReceber = [](std::string_view) { return false; };
    auto r2 = transporteReal().enviar(p2);
    ASSERT_TRUE(r2);
    EXPECT_TRUE(r2->interrompido);
}

// /vazio sends no body bytes, yet aoIniciar must still be called with 200.
TEST_F(HttpTest, EmptyBodyStillReportsTheStatus) {
    auto p = get("/vazio");
    long visto = 0;
    p.aoIniciar = [&](long st) { visto = st; return true; };
    p.aoReceber = [](std::string_view) { return true; };
    auto r = transporteReal().enviar(p);
    ASSERT_TRUE(r);
    EXPECT_EQ(visto, 200);
}

// The server is stopped first, so the port refuses connections. "onnect" matches the error text
// whether it says "connect" or "Connect". An address that is not a URL at all must also fail.
TEST_F(HttpTest, TransportFailuresCarryCurlsDescription) {
    auto porta = s.porta();
    s.parar();
    http::Pedido p;
    p.endereco = "http://127.0.0.1:" + std::to_string(porta) + "/ola";
    p.limite = 2s;
    auto r = transporteReal().enviar(p);
    ASSERT_FALSE(r);
    EXPECT_NE(r.erro().texto().find("onnect"), std::string::npos) << r.erro().texto();

    p.endereco = "nada disso";
    EXPECT_FALSE(transporteReal().enviar(p));
}

TEST(HttpEndereco, PlainHttpOnlyForLoopback) {
    struct Caso {
        const char* endereco;
        bool permitido;
    };
    const Caso casos[] = {
        {"https://exemplo.com.br/x", true},
        {"http://127.0.0.1:8080/x", true},
        {"HTTP://127.0.0.1/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:9/x", true},
        {"http://fulano@127.0.0.1/x", true},
        {"http://exemplo.com.br/x", false},
        {"http://127.0.0.1.exemplo.com/x", false},
        {"http://127.0.0.1@exemplo.com/x", false},
        {"http://0x7f000001:8080/x", false},
        {"http://127.1/x", false},
        {"http://2130706433/x", false},
        {"http://[::ffff:8.8.8.8]/x", false},
    };
    for (const auto& c : casos) EXPECT_EQ(http::enderecoPermitido(c.endereco), c.permitido) << c.endereco;
    http::Pedido p;
    p.endereco = "http://exemplo.com.br/x";
    auto r = transporteReal().enviar(p);
    ASSERT_FALSE(r);
    EXPECT_NE(r.erro().texto().find("endereço recusado"), std::string::npos);
}

// Removes every trailing slash, as in "…:1234//" becoming "…:1234", and leaves an address without
// one unchanged.
TEST(HttpEndereco, BaseAddressLosesItsTrailingSlashes) {
    EXPECT_EQ(http::semBarraFinal("http://127.0.0.1:1234//"), "http://127.0.0.1:1234");
    EXPECT_EQ(http::semBarraFinal("https://exemplo.com.br"), "https://exemplo.com.br");
}

// A stop request ends a transfer that waits on a silent server at once,
// with the stop's own error, whichever transport carries it.
TEST_F(HttpTest, AStopRequestAbortsATransferInFlight) {
    // The stop comes after 100 ms, /lento stalls for 5 s and the limit is 30 s, so only the stop
    // can end the transfer in under 3 s. In the own-token case the token goes in p.parar. In the
    // other case it reaches the request only through paravel.
    struct Caso {
        const char* nome;
        bool peloInvolucro;  // the stop comes through a TransporteParavel
    };
    for (const auto& c : {Caso{"own token", false}, Caso{"task set token", true}}) {
        std::stop_source fonte;
        http::TransporteParavel paravel(transporteReal(), fonte.get_token());
        http::Pedido p = get("/lento");
        p.limite = 30s;
        if (!c.peloInvolucro) p.parar = fonte.get_token();
        std::thread parar([&] {
            std::this_thread::sleep_for(100ms);
            fonte.request_stop();
        });
        auto inicio = std::chrono::steady_clock::now();
        auto r = c.peloInvolucro ? paravel.enviar(p) : transporteReal().enviar(p);
        auto duracao = std::chrono::steady_clock::now() - inicio;
        parar.join();
        ASSERT_FALSE(r) << c.nome;
        EXPECT_TRUE(r.erro().eh(http::errInterrompido)) << c.nome << ": " << r.erro().texto();
        // Far below the server's 5 s stall: the wake-up, not a time-out, ended it.
        EXPECT_LT(duracao, 3s) << c.nome;
        // Once stopped, the wrapper sends nothing at all.
        if (c.peloInvolucro) {
            EXPECT_TRUE(paravel.enviar(get("/ola")).erro().eh(http::errInterrompido));
        }
    }
}

}  // namespace
