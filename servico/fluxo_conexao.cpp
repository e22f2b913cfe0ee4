#include "servico/fluxo_conexao.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t juntarAte = 64 * 1024;

}  // namespace

bool FluxoConexao::is_writable() const {
    pollfd p{soquete_, POLLOUT, 0};
    return !falhou_ && ::poll(&p, 1, int(prazoEscritaMs_)) > 0 && (p.revents & POLLOUT);
}

ssize_t FluxoConexao::read(char* ptr, size_t size) {
    const size_t n = std::min(size, entrada_.size() - lido_);
    std::memcpy(ptr, entrada_.data() + lido_, n);
    lido_ += n;
    return ssize_t(n);
}

ssize_t FluxoConexao::write(const char* ptr, size_t size) {
    if (falhou_) return -1;
    if (saida_.size() + size <= juntarAte) {
        saida_.append(ptr, size);
        return ssize_t(size);
    }
    if (!despejar() || !enviarTudo(ptr, size)) return -1;
    return ssize_t(size);
}

bool FluxoConexao::despejar() {
    if (falhou_) return false;
    bool ok = enviarTudo(saida_.data(), saida_.size());
    saida_.clear();
    return ok;
}

// The socket is non-blocking (the connection loop reads it that way); a
// client that takes nothing for the whole write deadline is given up on.
bool FluxoConexao::enviarTudo(const char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::send(soquete_, p, n, MSG_NOSIGNAL);
        if (r > 0) {
            p += r;
            n -= size_t(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        pollfd espera{soquete_, POLLOUT, 0};
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ::poll(&espera, 1, int(prazoEscritaMs_)) > 0)
            continue;
        falhou_ = true;
        return false;
    }
    return true;
}

void FluxoConexao::get_remote_ip_and_port(std::string& ip, int& porta) const {
    ip = ip_;
    porta = porta_;
}

void FluxoConexao::get_local_ip_and_port(std::string& ip, int& porta) const {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    ip.clear();
    porta = 0;
    if (::getsockname(soquete_, reinterpret_cast<sockaddr*>(&a), &n) != 0) return;
    std::array<char, INET6_ADDRSTRLEN> texto{};
    if (a.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
        ip = ::inet_ntop(AF_INET, &v4->sin_addr, texto.data(), texto.size());
        porta = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
        ip = ::inet_ntop(AF_INET6, &v6->sin6_addr, texto.data(), texto.size());
        porta = ntohs(v6->sin6_port);
    }
}
