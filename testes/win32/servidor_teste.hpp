/*
 * Serves canned HTTP replies for tests. The constructor binds a loopback socket to a port the
 * system picks, reads that port back, and starts one thread that accepts connections one after
 * another. Each connection is read up to the blank line plus Content-Length bytes of body, stored
 * as the last request under the mutex, and answered by the route whose key equals the request path
 * exactly, or by a 404. The destructor sets the stop flag and closes the listening socket; the
 * blocked accept then fails and the thread returns, so the join can finish.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a port of the system's choice) for
// the WinHTTP tests: one connection at a time, one reply per connection,
// chosen by the request's path. Stops when destroyed.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class ServidorTeste {
public:
    struct Pedido {
        std::string linha, cabecalhos, corpo;
    };
    // Gets the request, returns the whole raw reply; may also write slowly
    // to the socket itself and return an empty text.
    using Rota = std::function<std::string(const Pedido&, SOCKET)>;

    // The routes are moved in before the thread starts and nothing here changes them later, so the
    // serving thread reads them without the lock.
    explicit ServidorTeste(std::map<std::string, Rota> rotas) : rotas_(std::move(rotas)) {
        WSADATA w;
        WSAStartup(MAKEWORD(2, 2), &w);
        escuta_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in `a` is still zero from the value-initialisation, so bind takes a free port;
        // getsockname below is how that port becomes known.
        bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(escuta_, 8);
        int n = sizeof a;
        getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n);
        porta_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { servir(); });
    }
    ~ServidorTeste() {
        // Closing the listening socket is what wakes the blocked accept; setting the flag alone
        // would only be seen after another connection arrived.
        parar_ = true;
        closesocket(escuta_);
        thread_.join();
        WSACleanup();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(porta_); }
    // Returns a copy taken under the lock, because the serving thread overwrites the stored
    // request on each connection.
    Pedido ultimo() {
        std::lock_guard g(trava_);
        return ultimo_;
    }

    // The reason phrase is always "X". Each header in `extras` must end in "\r\n", since the blank
    // line follows it. Example: resposta(200, "ok") gives "HTTP/1.1 200 X\r\nContent-Length:
    // 2\r\nConnection: close\r\n\r\nok".
    static std::string resposta(int status, const std::string& corpo, const std::string& extras = "") {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(corpo.size()) +
               "\r\nConnection: close\r\n" + extras + "\r\n" + corpo;
    }

private:
    void servir() {
        while (!parar_) {
            SOCKET c = accept(escuta_, nullptr, nullptr);
            // After the destructor closes the listening socket, accept returns INVALID_SOCKET and
            // the thread ends.
            if (c == INVALID_SOCKET) return;
            Pedido p = ler(c);
            {
                std::lock_guard g(trava_);
                ultimo_ = p;
            }
            // The path lies between the first two spaces, query included: "GET /a?b HTTP/1.1"
            // gives "/a?b". A failed read leaves the line empty; find gives npos, npos + 1 wraps
            // to 0, and the empty path falls to the 404.
            std::string caminho = p.linha.substr(p.linha.find(' ') + 1);
            caminho = caminho.substr(0, caminho.find(' '));
            auto r = rotas_.find(caminho);
            // A route that wrote its reply itself returns an empty text, so this send sends
            // nothing.
            std::string saida = r == rotas_.end() ? resposta(404, "") : r->second(p, c);
            send(c, saida.data(), int(saida.size()), 0);
            // Shutting down the sending side before closing lets the client see a clean end of
            // stream after the reply.
            shutdown(c, SD_SEND);
            closesocket(c);
        }
    }

    static Pedido ler(SOCKET c) {
        std::string s;
        char buf[4096];
        size_t fim;
        while ((fim = s.find("\r\n\r\n")) == std::string::npos) {
            int n = recv(c, buf, sizeof buf, 0);
            // A peer that closes before the blank line yields an empty request.
            if (n <= 0) return {};
            s.append(buf, size_t(n));
        }
        Pedido p;
        p.linha = s.substr(0, s.find("\r\n"));
        // The stored headers begin with the request line and end with the last header's CRLF.
        p.cabecalhos = s.substr(0, fim + 2);
        p.corpo = s.substr(fim + 4);
        size_t tamanho = 0;
        // The match is case-sensitive and needs exactly one space, which is 16 characters to skip.
        // Any other spelling means no body is awaited.
        if (auto i = p.cabecalhos.find("Content-Length: "); i != std::string::npos)
            tamanho = std::stoul(p.cabecalhos.substr(i + 16));
        // The body can arrive in several pieces after the headers. If the peer closes early, the
        // loop stops and the body is left short.
        while (p.corpo.size() < tamanho) {
            int n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            p.corpo.append(buf, size_t(n));
        }
        return p;
    }

    std::map<std::string, Rota> rotas_;
    SOCKET escuta_;
    int porta_ = 0;
    std::atomic<bool> parar_ = false;
    std::thread thread_;
    std::mutex trava_;
    Pedido ultimo_;
};
