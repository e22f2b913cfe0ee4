// The page server's Winsock listener: the page, the voice script and the
// assets to the page's own origin; everything else refused.
#include <winsock2.h>

#include <gtest/gtest.h>

#include "main/servidor_pagina.hpp"

namespace {

// One raw request; the whole reply as text.
std::string pedir(int porta, const std::string& pedido) {
    // Each call opens a new connection. The reply is read until recv returns zero or fails, so the
    // server has to close the connection after answering.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(u_short(porta));
    // The marker text does not start with "HTTP/1.1", so every status check below fails instead of
    // the test crashing.
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return "sem conexão";
    send(s, pedido.data(), int(pedido.size()), 0);
    std::string r;
    char buf[65536];
    for (int n; (n = recv(s, buf, sizeof buf, 0)) > 0;) r.append(buf, size_t(n));
    closesocket(s);
    return r;
}

TEST(ServidorPaginaWin32, ServesThePageToItsOwnOriginOnly) {
    ServidorPagina servidor;
    auto endereco = servidor.iniciar();
    ASSERT_TRUE(endereco) << endereco.erro().texto();
    ASSERT_EQ(endereco->rfind("http://127.0.0.1:", 0), 0u);
    std::string host = endereco->substr(7, endereco->size() - 8);
    int porta = std::stoi(host.substr(host.find(':') + 1));
    // The Host is a parameter, so the same helper can send both the page's own origin and a
    // foreign name.
    auto get = [&](const std::string& caminho, const std::string& h) {
        return pedir(porta, "GET " + caminho + " HTTP/1.1\r\nHost: " + h + "\r\n\r\n");
    };

    // The query string must not change which page is served.
    std::string pagina = get("/?x=1", host);
    EXPECT_EQ(pagina.rfind("HTTP/1.1 200", 0), 0u) << pagina.substr(0, 200);
    EXPECT_NE(pagina.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(pagina.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(pagina.find("<html"), std::string::npos);

    std::string voz = get("/voz.js", host);
    EXPECT_EQ(voz.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_NE(voz.find("text/javascript"), std::string::npos);

    const auto& ativos = servidor_pagina::ativos();
    ASSERT_FALSE(ativos.empty());
    // Only the first listed asset is fetched; its reply must also carry the long-cache and
    // no-sniff headers.
    std::string ativo = get("/" + ativos.front().arquivo, host);
    EXPECT_EQ(ativo.rfind("HTTP/1.1 200", 0), 0u) << ativos.front().arquivo;
    EXPECT_NE(ativo.find("immutable"), std::string::npos);
    EXPECT_NE(ativo.find("X-Content-Type-Options: nosniff"), std::string::npos);

    EXPECT_EQ(get("/nada", host).rfind("HTTP/1.1 404", 0), 0u);
    // Another name pointed at 127.0.0.1 (DNS rebinding) gets nothing.
    EXPECT_EQ(get("/", "exemplo.invalid:" + std::to_string(porta)).rfind("HTTP/1.1 421", 0), 0u);
    // Both Host headers carry the correct value, so the 421 can only come from the repetition
    // itself.
    EXPECT_EQ(pedir(porta, "GET / HTTP/1.1\r\nHost: " + host + "\r\nHost: " + host + "\r\n\r\n").rfind("HTTP/1.1 421", 0),
              0u)
        << "two Host headers";
}

}  // namespace
