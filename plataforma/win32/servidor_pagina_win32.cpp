// The page server's listener on Windows, over Winsock: the page at "/" and
// the voice script at "/voz.js", to the web view on 127.0.0.1 only. One
// request per connection, answered in turn on the server's own thread.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <thread>

#include "comum/ui_embutida.hpp"
#include "main/servidor_pagina.hpp"

namespace {

std::string resposta(int status, std::string_view motivo, std::string_view tipo, std::string_view corpo,
                     bool cabeca, std::string_view extras = {}) {
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + std::string(motivo) +
                    "\r\nContent-Type: " + std::string(tipo) + "\r\nContent-Length: " + std::to_string(corpo.size()) +
                    "\r\nCache-Control: no-store\r\nConnection: close\r\n" + std::string(extras) + "\r\n";
    if (!cabeca) r += corpo;
    return r;
}

// Every method gets the same answer for a path; only the path is compared,
// so a query part does not matter.
std::string responder(const std::string& pagina, const std::string& voz, std::string_view linha) {
    auto espaco = linha.find(' ');
    std::string_view metodo = linha.substr(0, espaco);
    std::string_view alvo = espaco == linha.npos ? "" : linha.substr(espaco + 1);
    alvo = alvo.substr(0, alvo.find(' '));
    alvo = alvo.substr(0, alvo.find_first_of("?#"));
    bool cabeca = metodo == "HEAD";
    if (alvo == "/") return resposta(200, "OK", "text/html; charset=utf-8", pagina, cabeca);
    if (alvo == "/voz.js") return resposta(200, "OK", "text/javascript; charset=utf-8", voz, cabeca);
    return resposta(404, "Not Found", "text/plain; charset=utf-8", "404 page not found\n", cabeca,
                    "X-Content-Type-Options: nosniff\r\n");
}

// Reads up to the end of the request's header; false when the client went
// away or sent more than a page request ever needs.
bool lerCabecalho(SOCKET c, std::string& cabecalho) {
    char buf[4096];
    while (cabecalho.find("\r\n\r\n") == std::string::npos) {
        if (cabecalho.size() > 64 * 1024) return false;
        int n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) return false;
        cabecalho.append(buf, size_t(n));
    }
    return true;
}

void enviarTudo(SOCKET c, std::string_view dados) {
    while (!dados.empty()) {
        int n = send(c, dados.data(), int(std::min<size_t>(dados.size(), 1 << 20)), 0);
        if (n <= 0) return;
        dados.remove_prefix(size_t(n));
    }
}

}  // namespace

struct ServidorPagina::Interno {
    SOCKET escuta = INVALID_SOCKET;
    std::thread thread;
    bool winsock = false;

    void servir(std::shared_ptr<const std::string> pagina, std::shared_ptr<const std::string> voz) {
        for (;;) {
            SOCKET c = accept(escuta, nullptr, nullptr);
            if (c == INVALID_SOCKET) return;  // closed: the server is stopping
            DWORD espera = 10000;  // a client that stalls does not hold the page up
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&espera), sizeof espera);
            std::string cabecalho;
            if (lerCabecalho(c, cabecalho))
                enviarTudo(c, responder(*pagina, *voz, cabecalho.substr(0, cabecalho.find("\r\n"))));
            shutdown(c, SD_SEND);
            closesocket(c);
        }
    }
};

ServidorPagina::ServidorPagina() : interno_(std::make_unique<Interno>()) {
    WSADATA w;
    interno_->winsock = WSAStartup(MAKEWORD(2, 2), &w) == 0;
}

ServidorPagina::~ServidorPagina() {
    if (interno_->escuta != INVALID_SOCKET) closesocket(interno_->escuta);
    if (interno_->thread.joinable()) interno_->thread.join();
    if (interno_->winsock) WSACleanup();
}

Resultado<std::string> ServidorPagina::iniciar() {
    if (interno_->thread.joinable()) return errSimples("O servidor da página já está aberto.");
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int tamanho = sizeof a;
    // Nobody else may take the same port meanwhile.
    BOOL exclusivo = TRUE;
    if (s != INVALID_SOCKET)
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusivo), sizeof exclusivo);
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &tamanho) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        return errSimples("Não consegui abrir o servidor da página em 127.0.0.1.");
    }
    interno_->escuta = s;
    auto pagina = std::make_shared<const std::string>(montarHTML());
    auto voz = std::make_shared<const std::string>(arquivoUI("voz.js").value_or(std::string_view{}));
    interno_->thread = std::thread([this, pagina, voz] { interno_->servir(pagina, voz); });
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
}
