// WinHTTP against a real HTTP server on loopback: headers, bodies, every
// status as a reply, body caps, streaming, the time limit and redirects.
#include "plataforma/win32/http_winhttp.hpp"

#include <gtest/gtest.h>

#include "testes/win32/servidor_teste.hpp"

namespace {

using R = ServidorTeste;

Resultado<http::Resposta> enviar(const http::Pedido& p) {
    static win32::TransporteWinHttp t;
    return t.enviar(p);
}

http::Pedido get(const std::string& endereco) {
    http::Pedido p;
    p.endereco = endereco;
    p.limite = std::chrono::seconds(20);
    return p;
}

TEST(HttpWinHttp, SendsTheLauncherUserAgentAndTheCallersHeaders) {
    ServidorTeste s({{"/ok", [](auto&, SOCKET) { return R::resposta(200, "olá"); }}});
    auto p = get(s.base() + "/ok");
    p.cabecalhos = {{"X-Chave", "abc"}};
    auto r = enviar(p);
    ASSERT_TRUE(r) << r.erro().texto();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->corpo, "olá");
    auto pedido = s.ultimo();
    EXPECT_EQ(pedido.linha, "GET /ok HTTP/1.1");
    EXPECT_NE(pedido.cabecalhos.find("User-Agent: QuorvintelLauncher/0.5.5\r\n"), std::string::npos);
    EXPECT_NE(pedido.cabecalhos.find("X-Chave: abc\r\n"), std::string::npos);
}

TEST(HttpWinHttp, PostsTheBodyAndReturnsEveryStatusAsAReply) {
    ServidorTeste s({{"/login", [](auto& p, SOCKET) { return R::resposta(403, "eco:" + p.corpo); }}});
    auto p = get(s.base() + "/login");
    p.metodo = "POST";
    p.corpo = "conta=a&senha=b%26c";
    p.cabecalhos = {{"Content-Type", "application/x-www-form-urlencoded"}};
    auto r = enviar(p);
    ASSERT_TRUE(r) << r.erro().texto();
    EXPECT_EQ(r->status, 403);
    EXPECT_EQ(r->corpo, "eco:conta=a&senha=b%26c");
    EXPECT_EQ(s.ultimo().linha, "POST /login HTTP/1.1");
}

TEST(HttpWinHttp, ABodyOverTheCapIsAnError) {
    ServidorTeste s({{"/grande", [](auto&, SOCKET) { return R::resposta(200, std::string(5000, 'x')); }}});
    auto p = get(s.base() + "/grande");
    p.maxCorpo = 4096;
    auto r = enviar(p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erro().texto(), "a resposta passou do limite de 4096 bytes");
    p.maxCorpo = 5000;
    EXPECT_TRUE(enviar(p));
}

TEST(HttpWinHttp, StreamsTheBodyAfterTheStatusAndStopsWhenAsked) {
    ServidorTeste s({{"/arquivo", [](auto&, SOCKET) { return R::resposta(200, std::string(100000, 'a')); }}});
    auto p = get(s.base() + "/arquivo");
    std::vector<std::string> ordem;
    size_t recebido = 0;
    p.tamanhoBuffer = 4096;
    p.aoIniciar = [&](long st) {
        ordem.push_back("status " + std::to_string(st));
        return true;
    };
    p.aoReceber = [&](std::string_view pedaco) {
        EXPECT_LE(pedaco.size(), 4096u);
        recebido += pedaco.size();
        return recebido < 20000;  // had enough
    };
    auto r = enviar(p);
    ASSERT_TRUE(r) << r.erro().texto();
    EXPECT_TRUE(r->interrompido);
    EXPECT_EQ(ordem, std::vector<std::string>{"status 200"});
    EXPECT_GE(recebido, 20000u);
    EXPECT_LT(recebido, 100000u);
    EXPECT_TRUE(r->corpo.empty());
}

TEST(HttpWinHttp, TheTimeLimitEndsARequestTheServerNeverAnswers) {
    HANDLE liberar = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        ServidorTeste s({{"/parado", [&](auto&, SOCKET) {
                              WaitForSingleObject(liberar, 30000);
                              return R::resposta(200, "tarde");
                          }}});
        auto p = get(s.base() + "/parado");
        p.limite = std::chrono::milliseconds(300);
        auto r = enviar(p);
        SetEvent(liberar);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.erro().texto(), "Operation timed out after 300 milliseconds");
    }
    CloseHandle(liberar);
}

TEST(HttpWinHttp, FollowsRedirectsOnLoopbackAndRefusesOnesThatLeaveIt) {
    ServidorTeste s({
        {"/velho", [](auto&, SOCKET) { return R::resposta(302, "", "Location: /novo\r\n"); }},
        {"/novo", [](auto& p, SOCKET) { return R::resposta(200, p.linha); }},
        {"/form", [](auto&, SOCKET) { return R::resposta(303, "", "Location: novo\r\n"); }},
        {"/fora", [](auto&, SOCKET) { return R::resposta(301, "", "Location: http://servidor.invalid/x\r\n"); }},
    });
    auto r = enviar(get(s.base() + "/velho"));
    ASSERT_TRUE(r) << r.erro().texto();
    EXPECT_EQ(r->corpo, "GET /novo HTTP/1.1");

    auto p = get(s.base() + "/form");
    p.metodo = "POST";
    p.corpo = "x=1";
    r = enviar(p);
    ASSERT_TRUE(r) << r.erro().texto();
    EXPECT_EQ(r->corpo, "GET /novo HTTP/1.1") << "after 303 the next request is a GET";

    r = enviar(get(s.base() + "/fora"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erro().texto(), "redirecionamento recusado: http://servidor.invalid/x");
}

TEST(HttpWinHttp, PlainHttpIsRefusedBeyondLoopback) {
    auto r = enviar(get("http://servidor.invalid/status.php"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erro().texto().rfind("endereço recusado", 0), 0u) << r.erro().texto();
}

TEST(HttpWinHttp, AStopRequestEndsTheExchange) {
    ServidorTeste s({{"/arquivo", [](auto&, SOCKET) { return R::resposta(200, std::string(200000, 'a')); }}});
    std::stop_source parada;
    auto p = get(s.base() + "/arquivo");
    p.parar = parada.get_token();
    p.tamanhoBuffer = 4096;
    p.aoReceber = [&](std::string_view) {
        parada.request_stop();  // the launcher quits while the body arrives
        return true;
    };
    auto r = enviar(p);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.erro().eh(http::errInterrompido)) << r.erro().texto();

    // Already stopped: nothing is sent at all.
    r = enviar(p);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.erro().eh(http::errInterrompido));
}

}  // namespace
