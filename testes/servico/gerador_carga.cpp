/*
 * Drives one epoll loop over many nonblocking loopback connections and tallies each group's
 * replies into its MedidaGrupo. gerarCarga builds a Gerador, whose rodar opens every connection,
 * then until the deadline waits up to 5 ms for events, hands readable sockets to atender, and
 * sends on every connection whose next time has come or reopens the closed ones. A connection
 * cycles through enviando, esperando and pausando: escrever sends the numbered request, ler cuts
 * whole replies off with respostaInteira, records latency and status, and schedules the next
 * request after pausaMs. Trickle groups send one byte per gotejarMs and never the last one, so
 * only the server ends them.
 */
#include "gerador_carga.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using Relogio = std::chrono::steady_clock;

// enviando: the request is unsent or partly sent; esperando: fully sent and skipped by the send
// loop until a reply arrives; pausando: a reply is in and the next request waits for proximo.
enum class Fase { enviando, esperando, pausando };

// Held through unique_ptr so its address stays fixed, because abrir stores a raw pointer to it in
// the epoll event.
struct Conexao {
    int fd = -1;
    // Index into both grupos_ and medidas_.
    size_t grupo = 0;
    std::string origem;
    Fase fase = Fase::enviando;
    // Bytes of pedido already sent; 0 means a fresh request is due.
    size_t enviado = 0;
    std::string pedido, recebido;
    // inicio is when the current request started, for latency; proximo is the earliest time the
    // main loop acts on this connection again.
    Relogio::time_point inicio, proximo;
    bool respondeu = false;  // at least one whole reply on this connection
};

// Returns a nonblocking socket bound to origem with the connect started, or -1; completion is not
// awaited here, so escrever treats ENOTCONN and EAGAIN as "try again".
int conectar(int porta, const std::string& origem) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // TCP_NODELAY makes small requests and single trickle bytes leave at once instead of being
    // held for coalescing.
    int sim = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &sim, sizeof sim);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    // Port 0 lets the kernel pick the source port; only the source address is fixed.
    sockaddr_in de{};
    de.sin_family = AF_INET;
    ::inet_pton(AF_INET, origem.c_str(), &de.sin_addr);
    sockaddr_in para{};
    para.sin_family = AF_INET;
    para.sin_port = htons(uint16_t(porta));
    ::inet_pton(AF_INET, "127.0.0.1", &para.sin_addr);
    // A failed bind, or any connect error other than in-progress, closes the socket.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&de), sizeof de) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&para), sizeof para) != 0 && errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A whole reply at the start of `r`: its size and status; none while partial.
std::optional<std::pair<size_t, int>> respostaInteira(const std::string& r) {
    // No blank line ending the headers yet means the reply is still partial.
    size_t fim = r.find("\r\n\r\n");
    if (fim == std::string::npos) return std::nullopt;
    // The status code follows "HTTP/1.1 " at index 9, so "HTTP/1.1 429 ..." gives 429; the min
    // keeps the pointer inside short buffers.
    int status = std::atoi(r.c_str() + std::min<size_t>(9, r.size()));
    size_t corpo = 0;
    // Only a match before the end of the headers counts, so body text is never taken for the
    // header; without one the body length is 0.
    for (const char* nome : {"Content-Length:", "content-length:"}) {
        size_t p = r.find(nome);
        if (p != std::string::npos && p < fim) corpo = size_t(std::atol(r.c_str() + p + std::strlen(nome)));
    }
    // A 100 reply is consumed as headers alone. Otherwise, with the blank line at index 40 and
    // Content-Length 12, the reply is whole once 56 bytes are buffered, and (56, status) is
    // returned.
    if (status == 100) return std::pair<size_t, int>(fim + 4, 100);
    if (r.size() < fim + 4 + corpo) return std::nullopt;
    return std::pair<size_t, int>(fim + 4 + corpo, status);
}

class Gerador {
public:
    // Creates every Conexao up front without opening any; connection i of a group uses origens[i
    // mod count], so 5 connections over 2 addresses use a, b, a, b, a. grupos_ keeps a reference,
    // so the groups must outlive the Gerador.
    Gerador(int porta, const std::vector<GrupoCarga>& grupos) : porta_(porta), grupos_(grupos) {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        for (size_t g = 0; g < grupos.size(); ++g) {
            // One MedidaGrupo per group at the same index, every counter zero.
            medidas_.push_back(MedidaGrupo{grupos[g].nome, 0, 0, 0, 0, {}, {}});
            for (int i = 0; i < grupos[g].conexoes; ++i) {
                auto c = std::make_unique<Conexao>();
                c->grupo = g;
                c->origem = grupos[g].origens[size_t(i) % grupos[g].origens.size()];
                conexoes_.push_back(std::move(c));
            }
        }
    }
    ~Gerador() {
        for (auto& c : conexoes_)
            if (c->fd >= 0) ::close(c->fd);
        ::close(epoll_);
    }

    std::vector<MedidaGrupo> rodar(double segundos) {
        // Fractional seconds convert exactly, e.g. 2.5 gives a deadline 2500 ms ahead.
        const auto fim = Relogio::now() + std::chrono::duration_cast<Relogio::duration>(std::chrono::duration<double>(segundos));
        for (auto& c : conexoes_) abrir(*c);
        std::array<epoll_event, 512> eventos;
        while (Relogio::now() < fim) {
            // The 5 ms timeout bounds how late a scheduled send or reopen can run and lets the
            // deadline be checked even when no events come.
            int n = ::epoll_wait(epoll_, eventos.data(), int(eventos.size()), 5);
            for (int i = 0; i < n; ++i) atender(*static_cast<Conexao*>(eventos[size_t(i)].data.ptr), eventos[size_t(i)].events);
            const auto agora = Relogio::now();
            // Any open connection not awaiting a reply whose time has come gets a write; any
            // closed one whose retry time has come is reopened. Requests still in flight at the
            // deadline are never counted.
            for (auto& c : conexoes_)
                if (c->fd >= 0 && c->fase != Fase::esperando && agora >= c->proximo) escrever(*c);
                else if (c->fd < 0 && agora >= c->proximo) abrir(*c);
        }
        return medidas_;
    }

private:
    // Resets the per-request state; a failed open counts a falha and retries 50 ms later. Only
    // reads and peer close are watched: writes are driven by proximo in the main loop, not by
    // EPOLLOUT.
    void abrir(Conexao& c) {
        c.fd = conectar(porta_, c.origem);
        c.recebido.clear();
        c.enviado = 0;
        c.fase = Fase::enviando;
        c.respondeu = false;
        // Due now, so the main loop sends on its next pass.
        c.proximo = Relogio::now();
        if (c.fd < 0) {
            ++medidas_[c.grupo].falhas;
            c.proximo = Relogio::now() + std::chrono::milliseconds(50);
            return;
        }
        epoll_event e{};
        e.events = EPOLLIN | EPOLLRDHUP;
        e.data.ptr = &c;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &e);
    }

    // Trickle groups count every close as cortada whatever its cause; other groups count a falha
    // only when asked. proximo set to now makes the next pass reopen at once.
    void fechar(Conexao& c, bool falha) {
        const GrupoCarga& g = grupos_[c.grupo];
        if (g.gotejarMs > 0) ++medidas_[c.grupo].cortadas;
        else if (falha) ++medidas_[c.grupo].falhas;
        ::close(c.fd);
        c.fd = -1;
        c.proximo = Relogio::now();
    }

    // Every request of a flood can carry a name never tried before.
    std::string numerar(const std::string& modelo) {
        std::string r = modelo;
        for (size_t p = r.find("%%%%%%%%"); p != std::string::npos; p = r.find("%%%%%%%%", p)) {
            char n[24];
            std::snprintf(n, sizeof n, "%08ld", ++numero_ % 100'000'000);
            r.replace(p, 8, n);
        }
        return r;
    }

    // A request is numbered and timed only when enviado is 0, so one sent in pieces keeps its
    // number and start time across calls.
    void escrever(Conexao& c) {
        const GrupoCarga& g = grupos_[c.grupo];
        if (c.fase == Fase::pausando) {
            c.fase = Fase::enviando;
            c.enviado = 0;
        }
        if (c.enviado == 0) {
            c.inicio = Relogio::now();
            c.pedido = numerar(g.pedido);
        }
        // Normal groups send all that remains; trickle groups send one byte, and none once only
        // the last remains. A 20-byte request thus sends bytes 0 to 18, one per gotejarMs, and
        // never byte 19.
        size_t quanto = g.gotejarMs > 0 ? std::min<size_t>(1, c.pedido.size() - c.enviado) : c.pedido.size() - c.enviado;
        if (g.gotejarMs > 0 && c.enviado + 1 >= c.pedido.size()) quanto = 0;  // never the last byte
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
        ssize_t r = quanto ? ::send(c.fd, c.pedido.data() + c.enviado, quanto, MSG_NOSIGNAL) : 0;
        // EAGAIN and ENOTCONN mean still connecting or buffer full; any other error closes the
        // connection as a failure.
        if (r < 0 && errno != EAGAIN && errno != ENOTCONN) return fechar(c, true);
        if (r > 0) c.enviado += size_t(r);
        if (r < 0) {  // still connecting, or the socket buffer is full
            c.proximo = Relogio::now() + std::chrono::milliseconds(1);
            return;
        }
        // Trickle groups wait gotejarMs even after sending nothing; a finished send leaves the
        // write loop until ler; a partial one retries 1 ms later.
        if (g.gotejarMs > 0) {
            c.proximo = Relogio::now() + std::chrono::milliseconds(g.gotejarMs);
        } else if (c.enviado == c.pedido.size()) {
            c.fase = Fase::esperando;
        } else {
            c.proximo = Relogio::now() + std::chrono::milliseconds(1);
        }
    }

    // Reads until EAGAIN. On end of stream or a hard error, whatever whole replies arrived are
    // counted first, then the connection closes as a failure if a request was outstanding or no
    // reply ever came; ler may already have closed it.
    void atender(Conexao& c, uint32_t eventos) {
        if (c.fd < 0) return;
        if (eventos & EPOLLIN) {
            std::array<char, 16384> buf;
            while (true) {
                ssize_t r = ::recv(c.fd, buf.data(), buf.size(), 0);
                if (r > 0) {
                    c.recebido.append(buf.data(), size_t(r));
                    continue;
                }
                if (r < 0 && errno == EAGAIN) break;
                ler(c);
                return c.fd >= 0 ? fechar(c, c.fase == Fase::esperando || !c.respondeu) : void();
            }
            ler(c);
        } else if (eventos & (EPOLLERR | EPOLLHUP)) {
            fechar(c, true);
        }
    }

    // Consumes every whole reply at the front of recebido, so split or back-to-back replies are
    // handled. Trickle replies are neither timed nor counted but still mark the connection
    // answered; "Connection: close" ends it without a failure.
    void ler(Conexao& c) {
        while (auto r = respostaInteira(c.recebido)) {
            auto [tamanho, status] = *r;
            const bool encerrar = c.recebido.substr(0, tamanho).find("Connection: close") != std::string::npos;
            c.recebido.erase(0, tamanho);
            if (status == 100) continue;
            MedidaGrupo& m = medidas_[c.grupo];
            if (grupos_[c.grupo].gotejarMs == 0) {
                // Milliseconds from the request's first send to the parse of its reply.
                m.latenciasMs.push_back(std::chrono::duration<double, std::milli>(Relogio::now() - c.inicio).count());
                if (status == 200) ++m.respostas;
                else {
                    ++m.recusas;
                    ++m.status[status];
                }
            }
            c.respondeu = true;
            c.fase = Fase::pausando;
            // A pausaMs of 0 sends the next request on the next loop pass.
            c.proximo = Relogio::now() + std::chrono::milliseconds(grupos_[c.grupo].pausaMs);
            if (encerrar) return fechar(c, false);
        }
    }

    int porta_;
    // The caller's groups; read for the whole run.
    const std::vector<GrupoCarga>& grupos_;
    int epoll_;
    std::vector<std::unique_ptr<Conexao>> conexoes_;
    std::vector<MedidaGrupo> medidas_;
    // Running counter for numerar, shared by every group.
    long numero_ = 0;
};

}  // namespace

// The Gerador is a temporary, so its destructor closes every socket after the results are
// returned.
std::vector<MedidaGrupo> gerarCarga(int porta, const std::vector<GrupoCarga>& grupos, double segundos) {
    return Gerador(porta, grupos).rodar(segundos);
}

std::vector<std::string> origens(int terceiro, int quantas) {
    std::vector<std::string> r;
    for (int i = 1; i <= quantas; ++i) r.push_back("127.0." + std::to_string(terceiro) + "." + std::to_string(i));
    return r;
}

// Takes the element at index floor(p/100·n), clamped to the last: with 10 values p=95 gives index
// 9 and p=50 the sixth smallest. v is a copy so nth_element may reorder it; empty gives 0.
double percentil(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(i), v.end());
    return v[i];
}

// Raises only the soft limit, up to the hard one; a failure is ignored.
void liberarDescritores() {
    rlimit l{};
    if (::getrlimit(RLIMIT_NOFILE, &l) == 0) {
        l.rlim_cur = l.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &l);
    }
}
