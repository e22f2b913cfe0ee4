/*
 * Implements the stream a worker answers one request through. Reads copy from the request bytes
 * the connection loop already holds and move `lido_` forward. Writes gather in `saida_` up to
 * `juntarAte` bytes and go to the socket through `enviarTudo` when they no longer fit or when
 * `despejar` is called. After one send fails, `falhou_` stays set, and from then on every write
 * and flush reports failure without touching the socket.
 */
#include "servico/fluxo_conexao.hpp"

#include "servico/trabalhadores.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

// Cap on gathered output, 64 KiB (65536 bytes); a write that would pass it first sends what is
// gathered, then sends its own bytes directly instead of copying them into `saida_`.
constexpr size_t juntarAte = 64 * 1024;

}  // namespace

bool FluxoConexao::is_writable() const {
    pollfd p{soquete_, POLLOUT, 0};
    // A failed stream reports itself unwritable without polling; otherwise this waits up to the
    // write deadline for room in the socket.
    return !falhou_ && ::poll(&p, 1, int(prazoEscritaMs_)) > 0 && (p.revents & POLLOUT);
}

ssize_t FluxoConexao::read(char* ptr, size_t size) {
    // Copies only what is left of the request, so once every byte has been taken each call gives
    // 0.
    const size_t n = std::min(size, entrada_.size() - lido_);
    std::memcpy(ptr, entrada_.data() + lido_, n);
    lido_ += n;
    return ssize_t(n);
}

ssize_t FluxoConexao::write(const char* ptr, size_t size) {
    if (falhou_) return -1;
    // With 60000 bytes gathered, a 4000-byte write makes 64000, which is within 65536 and is
    // appended; a following 8000-byte write would make 72000, so it takes the branch below.
    if (saida_.size() + size <= juntarAte) {
        saida_.append(ptr, size);
        return ssize_t(size);
    }
    // The gathered bytes go out before the new ones so the reply keeps its order on the wire.
    if (!despejar() || !escreverTudo(ptr, size)) return -1;
    return ssize_t(size);
}

bool FluxoConexao::despejar() {
    if (falhou_) return false;
    bool ok = escreverTudo(saida_.data(), saida_.size());
    // Cleared even when the send failed; `falhou_` is then set, so nothing else is sent on this
    // stream anyway.
    saida_.clear();
    return ok;
}

bool FluxoConexao::escreverTudo(const char* p, size_t n) {
    // Failure is sticky: once set, `falhou_` is never cleared, and every later `write` or
    // `despejar` returns failure at once.
    if (!::enviarTudo(soquete_, tls_, p, n, prazoEscritaMs_)) falhou_ = true;
    return !falhou_;
}

// The socket is non-blocking (the connection loop reads it that way); a
// client that takes nothing for the whole write deadline is given up on.
bool enviarTudo(int soquete, SSL* tls, const char* p, size_t n, int64_t prazoMs) {
    while (n > 0) {
        short esperar = POLLOUT;
        if (tls) {
            // `SSL_write` takes an `int` length, so at most 2^30 bytes are offered per call and
            // the loop sends the rest.
            int r = SSL_write(tls, p, int(std::min<size_t>(n, 1 << 30)));
            if (r > 0) {
                p += r;
                n -= size_t(r);
                continue;
            }
            int e = SSL_get_error(tls, r);
            // TLS may have to read before it can write, so the wait below is for readability in
            // that case instead of writability.
            if (e == SSL_ERROR_WANT_READ) esperar = POLLIN;
            else if (e != SSL_ERROR_WANT_WRITE) return false;
        } else {
            ssize_t r = ::send(soquete, p, n, MSG_NOSIGNAL);
            if (r > 0) {
                p += r;
                n -= size_t(r);
                continue;
            }
            // A send cut short by a signal is retried at once, without waiting.
            if (r < 0 && errno == EINTR) continue;
            if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        }
        pollfd espera{soquete, esperar, 0};
        Trabalhadores::Espera lenta;  // a slow reader: another worker may run meanwhile
        // Each wait gets the full deadline anew, so a client that keeps taking a few bytes at a
        // time holds the send for longer than `prazoMs` overall.
        if (::poll(&espera, 1, int(prazoMs)) <= 0) return false;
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
    // On failure the caller gets an empty address and port 0.
    if (::getsockname(soquete_, reinterpret_cast<sockaddr*>(&a), &n) != 0) return;
    std::array<char, INET6_ADDRSTRLEN> texto{};
    // Families other than IPv4 and IPv6 leave the empty address and port 0 set above.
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
