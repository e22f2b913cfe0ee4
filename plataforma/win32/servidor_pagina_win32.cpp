// The page server's listener on Windows, over Winsock: the page, its voice
// script, fonts and sprites, to the web view on 127.0.0.1 only; one request
// per connection.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "comum/ui_embutida.hpp"
#include "main/servidor_pagina.hpp"

namespace {

using servidor_pagina::Arquivo;
using servidor_pagina::Tabela;
using servidor_pagina::montarTabela;

std::string resposta(int status, std::string_view motivo, const Arquivo& a, bool cabeca, bool nosniff) {
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + std::string(motivo) + "\r\nContent-Type: " + a.tipo +
                    "\r\nContent-Length: " + std::to_string(a.corpo.size()) + "\r\nCache-Control: " + a.cache +
                    "\r\nConnection: close\r\n" + (nosniff ? "X-Content-Type-Options: nosniff\r\n" : "") + "\r\n";
    if (!cabeca) r += a.corpo;
    return r;
}

std::string erro(int status, std::string_view motivo, std::string texto, bool cabeca) {
    return resposta(status, motivo, {std::move(texto), "text/plain; charset=utf-8", "no-store"}, cabeca, true);
}

// The Host header's value when the request has exactly one.
std::optional<std::string_view> unicoHost(std::string_view cabecalho) {
    std::optional<std::string_view> achado;
    for (size_t i = cabecalho.find("\r\n"); i != std::string_view::npos; i = cabecalho.find("\r\n", i + 2)) {
        std::string_view linha = cabecalho.substr(i + 2, cabecalho.find("\r\n", i + 2) - i - 2);
        auto dois = linha.find(':');
        if (dois == std::string_view::npos) continue;
        std::string nome(linha.substr(0, dois));
        for (char& c : nome) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (nome != "host") continue;
        if (achado) return std::nullopt;
        std::string_view v = linha.substr(dois + 1);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        achado = v;
    }
    return achado;
}

// Every method gets the same answer for a path; only the path is compared,
// so a query part does not matter. Only the page's own origin may read it:
// a name that some site made point at 127.0.0.1 (DNS rebinding) arrives with
// that name as its Host.
std::string responder(const Tabela& tabela, const std::string& host, std::string_view cabecalho) {
    std::string_view linha = cabecalho.substr(0, cabecalho.find("\r\n"));
    auto espaco = linha.find(' ');
    if (espaco == std::string_view::npos) return erro(400, "Bad Request", "400 bad request\n", false);
    bool cabeca = linha.substr(0, espaco) == "HEAD";
    std::string_view alvo = linha.substr(espaco + 1);
    alvo = alvo.substr(0, alvo.find(' '));
    alvo = alvo.substr(0, alvo.find_first_of("?#"));
    if (unicoHost(cabecalho) != std::optional<std::string_view>(host))
        return erro(421, "Misdirected Request", "421 misdirected request\n", cabeca);
    auto it = tabela.find(alvo);
    if (it == tabela.end()) return erro(404, "Not Found", "404 page not found\n", cabeca);
    bool pagina = it->first == "/" || it->first == "/voz.js";
    return resposta(200, "OK", it->second, cabeca, !pagina);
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

// Every connection gets a thread of its own, up to a generous limit: a local
// program holding connections open without a word cannot keep the web view's
// own requests waiting. A request head must arrive within two seconds.
constexpr int limiteConexoes = 512;
constexpr DWORD esperaMs = 2000;

struct ServidorPagina::Interno {
    SOCKET escuta = INVALID_SOCKET;
    std::thread thread;
    bool winsock = false;
    std::mutex trava;
    std::condition_variable fim;
    int ativas = 0;

    void atender(SOCKET c, const Tabela& tabela, const std::string& host) {
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&esperaMs), sizeof esperaMs);
        std::string cabecalho;
        if (lerCabecalho(c, cabecalho)) enviarTudo(c, responder(tabela, host, cabecalho));
        shutdown(c, SD_SEND);
        closesocket(c);
    }

    void servir(std::shared_ptr<const Tabela> tabela, std::string host) {
        for (;;) {
            SOCKET c = accept(escuta, nullptr, nullptr);
            if (c == INVALID_SOCKET) return;  // closed: the server is stopping
            std::unique_lock g(trava);
            if (ativas >= limiteConexoes) {
                g.unlock();
                closesocket(c);
                continue;
            }
            ++ativas;
            g.unlock();
            std::thread([this, c, tabela, host] {
                atender(c, *tabela, host);
                std::lock_guard l(trava);
                --ativas;
                fim.notify_all();
            }).detach();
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
    std::unique_lock g(interno_->trava);
    interno_->fim.wait(g, [&] { return interno_->ativas == 0; });
    g.unlock();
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
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 64) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &tamanho) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        return errSimples("Não consegui abrir o servidor da página em 127.0.0.1.");
    }
    interno_->escuta = s;
    auto tabela = std::make_shared<const Tabela>(montarTabela());
    std::string host = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    interno_->thread = std::thread([this, tabela, host] { interno_->servir(tabela, host); });
    return "http://" + host + "/";
}
