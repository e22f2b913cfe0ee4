// WinHTTP against a real HTTP server on loopback: headers, bodies, every
// status as a reply, body caps, streaming, the time limit, redirects, and a
// stop while a call is blocked.
#include "plataforma/win32/http_winhttp.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <future>
#include <thread>

#include "testes/win32/servidor_teste.hpp"

namespace {

using R = ServidorTeste;

Resultado<http::Resposta> enviar(const http::Pedido& p) {
    static win32::TransporteWinHttp t;
    return t.enviar(p);
}

// What this process holds: its threads and its handles (Wine counts no
// handles, so there only the threads tell).
struct Ocupacao {
    DWORD threads = 0, handles = 0;
    bool operator<=(const Ocupacao& o) const { return threads <= o.threads && handles <= o.handles; }
};
Ocupacao ocupacao() {
    Ocupacao o;
    GetProcessHandleCount(GetCurrentProcess(), &o.handles);
    HANDLE foto = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    for (BOOL ok = Thread32First(foto, &t); ok; ok = Thread32Next(foto, &t))
        if (t.th32OwnerProcessID == GetCurrentProcessId()) ++o.threads;
    CloseHandle(foto);
    return o;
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

// The launcher quits while a request is blocked inside WinHTTP: waiting for
// a reply that never comes, or for the rest of a body. The exchange ends
// with the stop's error, and once the server lets go nothing is left open.
TEST(HttpWinHttp, AStopEndsACallBlockedOnAStalledServer) {
    struct Caso {
        const char* nome;
        bool cabecalhos;  // the server sends the headers and a little body first
        bool fluxo;       // the body goes to the caller's stream
    } casos[] = {
        {"no reply", false, false},
        {"mid-body", true, false},
        {"mid-body, streamed", true, true},
    };
    auto ciclo = [](const Caso& c) {
        HANDLE liberar = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::vector<long> inicios;
        Resultado<http::Resposta> r = Erro::simples("not run");
        {
            ServidorTeste s({{"/parado", [&](auto&, SOCKET con) {
                                  // Closed after the reply, so that WinHTTP keeps
                                  // no idle connection (and no thread) for it.
                                  if (c.cabecalhos) {
                                      std::string h = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\nabc";
                                      send(con, h.data(), int(h.size()), 0);
                                  }
                                  WaitForSingleObject(liberar, 30000);
                                  return std::string();
                              }}});
            std::stop_source parada;
            auto p = get(s.base() + "/parado");
            p.limite = std::chrono::milliseconds(0);  // only the stop can end it
            p.parar = parada.get_token();
            if (c.fluxo) {
                p.aoIniciar = [&](long st) {
                    inicios.push_back(st);
                    return true;
                };
                p.aoReceber = [](std::string_view) { return true; };
            }
            auto resultado = std::async(std::launch::async, [&] { return enviar(p); });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            parada.request_stop();
            bool voltou = resultado.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            SetEvent(liberar);  // a watchdog failure still gets its thread back
            EXPECT_TRUE(voltou) << c.nome << ": the blocked call never returned";
            r = resultado.get();
        }
        CloseHandle(liberar);
        ASSERT_FALSE(r) << c.nome;
        EXPECT_TRUE(r.erro().eh(http::errInterrompido)) << c.nome << ": " << r.erro().texto();
        if (c.fluxo) {
            EXPECT_EQ(inicios, std::vector<long>{200}) << c.nome;
        }
    };
    // One exchange first, so that what WinHTTP and the runtime keep open for
    // good is not counted as a leak.
    {
        ServidorTeste s({{"/ok", [](auto&, SOCKET) { return R::resposta(200, "ok"); }}});
        ASSERT_TRUE(enviar(get(s.base() + "/ok")));
    }
    Ocupacao antes = ocupacao(), depois;
    for (const auto& c : casos) ciclo(c);
    // A call Wine does not wake ends when the server closes the connection;
    // its thread then lets go of the connection and its own handles.
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        depois = ocupacao();
    } while (!(depois <= antes) && std::chrono::steady_clock::now() < limite);
    EXPECT_LE(depois.threads, antes.threads);
    EXPECT_LE(depois.handles, antes.handles);
}

}  // namespace
