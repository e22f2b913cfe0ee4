#pragma once
// Raw loopback connections for tests that must control every byte: partial
// requests, several requests in one write, chosen source addresses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

class SoqueteTeste {
public:
    // Connected to 127.0.0.1:`porta` from `origem` (any 127.x.y.z); reads
    // give up after five seconds so a test can never hang.
    SoqueteTeste(int porta, const std::string& origem = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limite{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
        sockaddr_in de{}, para{};
        de.sin_family = para.sin_family = AF_INET;
        ::inet_pton(AF_INET, origem.c_str(), &de.sin_addr);
        ::inet_pton(AF_INET, "127.0.0.1", &para.sin_addr);
        para.sin_port = htons(uint16_t(porta));
        conectado_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&de), sizeof de) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&para), sizeof para) == 0;
    }
    ~SoqueteTeste() { fechar(); }
    SoqueteTeste(const SoqueteTeste&) = delete;
    SoqueteTeste& operator=(const SoqueteTeste&) = delete;

    bool conectado() const { return conectado_; }
    void enviar(const std::string& s) { (void)!::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
    void fechar() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // Everything until the server closes (or five quiet seconds).
    std::string lerTudo() {
        std::string r;
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd_, buf, sizeof buf, 0)) > 0) r.append(buf, size_t(n));
        fechouPeloServidor_ = n == 0;
        return r;
    }
    bool fechouPeloServidor() const { return fechouPeloServidor_; }

    // One whole reply (head and Content-Length body); empty when none came.
    std::string lerResposta() {
        while (true) {
            size_t fim = resto_.find("\r\n\r\n");
            if (fim != std::string::npos) {
                size_t corpo = 0;
                size_t p = resto_.find("Content-Length: ");
                if (p != std::string::npos && p < fim) corpo = std::stoul(resto_.substr(p + 16));
                if (resto_.rfind("HTTP/1.1 100", 0) == 0) corpo = 0;
                if (resto_.size() >= fim + 4 + corpo) {
                    std::string r = resto_.substr(0, fim + 4 + corpo);
                    resto_.erase(0, r.size());
                    return r;
                }
            }
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return "";
            resto_.append(buf, size_t(n));
        }
    }

private:
    int fd_ = -1;
    bool conectado_ = false;
    bool fechouPeloServidor_ = false;
    std::string resto_;
};

inline int statusDe(const std::string& resposta) {
    return resposta.size() > 12 ? std::atoi(resposta.c_str() + 9) : 0;
}
