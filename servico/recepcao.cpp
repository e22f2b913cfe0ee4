#include "servico/recepcao.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <thread>

#include "comum/json.hpp"
#include "servico/endereco.hpp"
#include "servico/respostas.hpp"

namespace {

constexpr int tiqueMs = 100;  // how often deadlines are looked at
constexpr size_t blocoLeitura = 64 * 1024;

std::string ipDe(const sockaddr_storage& a, int& porta) {
    std::array<char, INET6_ADDRSTRLEN> texto{};
    if (a.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
        porta = ntohs(v4->sin_port);
        return ::inet_ntop(AF_INET, &v4->sin_addr, texto.data(), texto.size());
    }
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    porta = ntohs(v6->sin6_port);
    return ::inet_ntop(AF_INET6, &v6->sin6_addr, texto.data(), texto.size());
}

// A whole reply the loop sends itself, without a worker: refusals and the
// deadline's answer. Best effort; the connection closes right after.
std::string respostaCurta(int status, const std::string& msg) {
    const std::string corpo = json::escrever(RespostaErro{false, msg});
    const char* razao = status == 400 ? "Bad Request" : status == 408 ? "Request Timeout" : "Service Unavailable";
    return "HTTP/1.1 " + std::to_string(status) + " " + razao +
           "\r\nContent-Type: application/json; charset=utf-8\r\nCache-Control: no-store\r\n"
           "Connection: close\r\nContent-Length: " +
           std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
}

}  // namespace

int64_t agoraMonotono() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Recepcao::Conexao {
    int soquete;
    SSL* tls = nullptr;
    bool apertoFeito = false;  // TLS handshake done
    std::string ip, chave;
    int porta = 0;
    std::string entrada;
    int64_t prazo = 0;
    // A worker holds it; the loop leaves it alone. A worker that hands it
    // back sets every other field first (release), the loop reads them after
    // seeing it false (acquire).
    std::atomic<bool> ocupada{false};
    bool continuou = false;   // "100 Continue" already sent for this request
    bool fimDaEntrada = false;
    int atendidos = 0;
};

Recepcao::Recepcao(RegrasRecepcao regras, RelogioMonotono relogio, Atender atender, SSL_CTX* tls)
    : regras_(std::move(regras)),
      relogio_(std::move(relogio)),
      atender_(std::move(atender)),
      tls_(tls),
      trabalhadores_(regras_.trabalhadoresProntos, regras_.trabalhadoresMaximos),
      bloco_(blocoLeitura) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    despertar_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Kept for the moment the process runs out of descriptors: closing it
    // frees one to accept and drop the waiting connection, instead of
    // spinning on a listener that stays readable.
    reserva_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = despertar_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, despertar_, &e);
}

Recepcao::~Recepcao() {
    parar();
    trabalhadores_.parar();
    while (!conexoes_.empty()) fechar(*conexoes_.begin()->second);
    for (int fd : {escuta_, epoll_, despertar_, reserva_})
        if (fd >= 0) ::close(fd);
}

Resultado<int> Recepcao::escutar(const std::string& endereco, int porta) {
    addrinfo dica{};
    dica.ai_family = AF_UNSPEC;
    dica.ai_socktype = SOCK_STREAM;
    dica.ai_flags = AI_PASSIVE;
    addrinfo* lista = nullptr;
    const std::string servico = std::to_string(porta);
    if (int e = ::getaddrinfo(endereco.c_str(), servico.c_str(), &dica, &lista); e != 0)
        return Erro::simples("não consegui escutar em " + endereco + ": " + ::gai_strerror(e));
    int fd = -1;
    for (addrinfo* a = lista; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int sim = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(lista);
    if (fd < 0) {
        if (porta == 0) return Erro::simples("não consegui escutar em " + endereco);
        return Erro::simples("não consegui escutar em " + endereco + ":" + servico + " (porta em uso?)");
    }
    sockaddr_storage local{};
    socklen_t n = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n);
    int portaReal = 0;
    ipDe(local, portaReal);
    escuta_ = fd;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = escuta_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, escuta_, &e);
    return portaReal;
}

void Recepcao::rodar() {
    if (escuta_ < 0) return;
    rodando_ = true;
    std::array<epoll_event, 256> eventos;
    int64_t proximaVarredura = 0;
    while (!parar_) {
        int n = ::epoll_wait(epoll_, eventos.data(), int(eventos.size()), tiqueMs);
        for (int i = 0; i < n && !parar_; ++i) {
            const int fd = eventos[size_t(i)].data.fd;
            if (fd == escuta_) {
                aceitar();
            } else if (fd == despertar_) {
                uint64_t v;
                while (::read(despertar_, &v, sizeof v) > 0) {
                }
            } else if (auto it = conexoes_.find(fd);
                       it != conexoes_.end() && !it->second->ocupada.load(std::memory_order_acquire)) {
                ler(*it->second);
            }
        }
        receberDevolvidas();
        if (int64_t agora = agoraMonotono(); agora >= proximaVarredura) {
            varrerPrazos();
            proximaVarredura = agora + tiqueMs;
        }
    }
    encerrar();
    rodando_ = false;
}

void Recepcao::parar() {
    parar_ = true;
    uint64_t um = 1;
    if (despertar_ >= 0) (void)!::write(despertar_, &um, sizeof um);
}

void Recepcao::encerrar() {
    ::close(escuta_);
    escuta_ = -1;
    // Replies under way finish (each bounded by the write deadline).
    trabalhadores_.parar();
    receberDevolvidas();
    while (!conexoes_.empty()) fechar(*conexoes_.begin()->second);
}

void Recepcao::aceitar() {
    while (true) {
        sockaddr_storage a{};
        socklen_t n = sizeof a;
        int fd = ::accept4(escuta_, reinterpret_cast<sockaddr*>(&a), &n, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if ((errno == EMFILE || errno == ENFILE) && reserva_ >= 0) {
                ::close(reserva_);
                int x = ::accept(escuta_, nullptr, nullptr);
                if (x >= 0) ::close(x);
                reserva_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        auto c = std::make_unique<Conexao>();
        c->soquete = fd;
        c->ip = ipDe(a, c->porta);
        c->chave = chaveDeEndereco(c->ip);
        auto doEndereco = porEndereco_.find(c->chave);
        if (doEndereco != porEndereco_.end() && doEndereco->second >= regras_.conexoesPorEndereco) {
            recusar(fd, 503, "Conexões demais deste endereço. Tente de novo em instantes.");
            continue;
        }
        if (int(conexoes_.size()) >= regras_.conexoesMaximas) {
            recusar(fd, 503, "Servidor lotado. Tente de novo em instantes.");
            continue;
        }
        if (tls_) {
            c->tls = SSL_new(tls_);
            if (!c->tls || SSL_set_fd(c->tls, fd) != 1) {
                SSL_free(c->tls);
                ::close(fd);
                continue;
            }
            SSL_set_accept_state(c->tls);
        }
        int sim = 1;
        // Replies are written whole; waiting for a delayed ACK before sending
        // the next small reply would only add latency.
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &sim, sizeof sim);
        // Whoever connects is about to send a request: its deadline runs now.
        c->prazo = relogio_() + regras_.prazoPedidoMs;
        ++porEndereco_[c->chave];
        conexoes_.emplace(fd, std::move(c));
        epoll_event e{};
        e.events = EPOLLIN | EPOLLONESHOT;
        e.data.fd = fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
    }
}

// Before any TLS handshake there is no way to answer a TLS client: it only
// sees the connection close.
void Recepcao::recusar(int soquete, int status, const std::string& msg) {
    if (!tls_) {
        const std::string r = respostaCurta(status, msg);
        (void)!::send(soquete, r.data(), r.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::close(soquete);
}

void Recepcao::enviarCurto(Conexao& c, const std::string& texto) {
    if (c.tls) {
        if (c.apertoFeito) (void)SSL_write(c.tls, texto.data(), int(texto.size()));
    } else {
        (void)!::send(c.soquete, texto.data(), texto.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

void Recepcao::ler(Conexao& c) {
    const bool vazia = c.entrada.empty();
    // More than one request's worth is left unread until the ones before it
    // are answered.
    const size_t teto = regras_.limites.cabecalho + regras_.limites.corpo + blocoLeitura;
    if (c.tls) {
        if (!lerTls(c, teto)) return;
    } else {
        while (c.entrada.size() < teto) {
            ssize_t r = ::recv(c.soquete, bloco_.data(), std::min(bloco_.size(), teto - c.entrada.size()), 0);
            if (r > 0) {
                c.entrada.append(bloco_.data(), size_t(r));
                continue;
            }
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            c.fimDaEntrada = true;  // closed by the client, or broken
            break;
        }
    }
    if (vazia && !c.entrada.empty() && c.atendidos > 0) c.prazo = relogio_() + regras_.prazoPedidoMs;
    if (c.entrada.empty() && c.fimDaEntrada) return fechar(c);
    examinar(c);
}

// The handshake, then whatever the session has decrypted. False when the
// loop must simply wait for the socket again (already re-armed).
bool Recepcao::lerTls(Conexao& c, size_t teto) {
    if (!c.apertoFeito) {
        int r = SSL_do_handshake(c.tls);
        if (r != 1) {
            int e = SSL_get_error(c.tls, r);
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                rearmar(c, e == SSL_ERROR_WANT_WRITE);
                return false;
            }
            fechar(c);
            return false;
        }
        c.apertoFeito = true;
    }
    while (c.entrada.size() < teto) {
        int r = SSL_read(c.tls, bloco_.data(), int(std::min(bloco_.size(), teto - c.entrada.size())));
        if (r > 0) {
            c.entrada.append(bloco_.data(), size_t(r));
            continue;
        }
        int e = SSL_get_error(c.tls, r);
        if (e == SSL_ERROR_WANT_WRITE && c.entrada.empty()) {
            rearmar(c, true);
            return false;
        }
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) c.fimDaEntrada = true;
        break;
    }
    return true;
}

void Recepcao::examinar(Conexao& c) {
    Quadro q = enquadrar(c.entrada, regras_.limites);
    if (q.estado == Quadro::Estado::completo) return despachar(c, q.tamanho, c.fimDaEntrada);
    if (q.estado == Quadro::Estado::ultimo) return despachar(c, c.entrada.size(), true);
    if (q.estado == Quadro::Estado::invalido) {
        enviarCurto(c, respostaCurta(400, "Pedido inválido."));
        return fechar(c);
    }
    if (c.fimDaEntrada) return fechar(c);
    if (q.expectTamanho > 0 && !c.continuou) {
        // The client waits for this before sending its body; the worker
        // that answers later must not send it a second time.
        enviarCurto(c, "HTTP/1.1 100 Continue\r\n\r\n");
        c.entrada.erase(q.expectInicio, q.expectTamanho);
        c.continuou = true;
    }
    rearmar(c);
}

void Recepcao::despachar(Conexao& c, size_t tamanho, bool ultimo) {
    c.ocupada = true;
    ++c.atendidos;
    const bool fechar = ultimo || c.atendidos >= regras_.pedidosPorConexao || parar_;
    Conexao* p = &c;
    trabalhadores_.enviar([this, p, tamanho, fechar] {
        bool manter = false;
        {
            FluxoConexao fluxo(p->soquete, std::string_view(p->entrada).substr(0, tamanho), p->ip, p->porta,
                               regras_.prazoEscritaMs, p->tls);
            const bool continuar = atender_(fluxo, fechar);
            // A request read past its frame means the two readings of it
            // disagree; the connection cannot be trusted after that.
            manter = fluxo.despejar() && continuar && !fechar && fluxo.lido() <= tamanho;
        }
        p->entrada.erase(0, tamanho);
        // The common case, a kept-alive connection with nothing more sent
        // yet, goes back to waiting without waking the loop.
        if (manter && !parar_ && p->entrada.empty() && !(p->tls && SSL_pending(p->tls) > 0)) {
            const int fd = p->soquete;  // `p` may be closed by the loop once handed back
            p->continuou = false;
            p->prazo = relogio_() + regras_.ociosoMaximoMs;
            if (p->entrada.capacity() > 4096) std::string().swap(p->entrada);
            p->ocupada.store(false, std::memory_order_release);
            return armar(fd, false);
        }
        devolver(p, manter);
    });
}

void Recepcao::devolver(Conexao* c, bool manter) {
    bool acordar;
    {
        std::lock_guard g(travaDevolvidas_);
        acordar = devolvidas_.empty();
        devolvidas_.emplace_back(c, manter);
    }
    uint64_t um = 1;
    if (acordar) (void)!::write(despertar_, &um, sizeof um);
}

void Recepcao::receberDevolvidas() {
    std::vector<std::pair<Conexao*, bool>> lista;
    {
        std::lock_guard g(travaDevolvidas_);
        lista.swap(devolvidas_);
    }
    for (auto [c, manter] : lista) {
        c->ocupada = false;
        c->continuou = false;
        if (!manter || parar_) {
            fechar(*c);
            continue;
        }
        const int64_t agora = relogio_();
        c->prazo = agora + (c->entrada.empty() ? regras_.ociosoMaximoMs : regras_.prazoPedidoMs);
        // An idle connection keeps no memory from a large request it sent.
        if (c->entrada.empty() && c->entrada.capacity() > 4096) std::string().swap(c->entrada);
        if (c->entrada.empty()) rearmar(*c);
        else examinar(*c);  // the client sent its next request before this reply
    }
}

void Recepcao::varrerPrazos() {
    const int64_t agora = relogio_();
    std::vector<Conexao*> vencidas;
    for (auto& [fd, c] : conexoes_)
        if (!c->ocupada.load(std::memory_order_acquire) && agora >= c->prazo) vencidas.push_back(c.get());
    for (Conexao* c : vencidas) {
        if (!c->entrada.empty()) enviarCurto(*c, respostaCurta(408, "O pedido demorou demais para chegar."));
        fechar(*c);
    }
}

void Recepcao::rearmar(Conexao& c, bool escrita) {
    // Bytes the TLS session already decrypted never wake epoll again.
    if (c.tls && c.apertoFeito && !escrita && SSL_pending(c.tls) > 0) return ler(c);
    armar(c.soquete, escrita);
}

// Safe from any thread; on a descriptor already closed it does nothing.
void Recepcao::armar(int fd, bool escrita) {
    epoll_event e{};
    e.events = EPOLLIN | EPOLLONESHOT | (escrita ? EPOLLOUT : 0u);
    e.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &e);
}

void Recepcao::fechar(Conexao& c) {
    const int fd = c.soquete;
    if (auto it = porEndereco_.find(c.chave); it != porEndereco_.end() && --it->second <= 0) porEndereco_.erase(it);
    if (c.tls) {
        if (c.apertoFeito) (void)SSL_shutdown(c.tls);  // best effort: the socket is not waited on
        SSL_free(c.tls);
    }
    ::close(fd);
    conexoes_.erase(fd);
}
