#pragma once
// The launcher's HTTP client, as one interface: each platform supplies a
// transport (libcurl on Linux, WinHTTP on Windows). Every request to the
// service goes through `Transporte::enviar`, which always sends the
// launcher's User-Agent, keeps TLS verification on, follows redirects
// (never from https down to http), and bounds the whole exchange by the
// request's own time limit.
//
//     http::Pedido p;
//     p.endereco = servico + "/status.php";
//     p.limite = std::chrono::seconds(8);
//     auto r = transporte.enviar(p);
//     if (!r) return r.erro();          // the HTTP client's own description
//     if (r->status != 200) ...;        // every status comes back; callers decide
//
// A failure (name resolution, connection, TLS, time limit, size cap, stop)
// is an `Erro` whose text is the HTTP client's description. Any status code
// is a success of the exchange; interpreting it is the caller's job.
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comum/resultado.hpp"

namespace http {

inline constexpr const char* userAgent = "QuorvintelLauncher/" QUORVINTEL_VERSAO;

// The exchange ended because its stop token was triggered.
inline const Erro errInterrompido = Erro::sentinela("a transferência foi interrompida");

struct Pedido {
    std::string metodo = "GET";  // "GET" or "POST"
    std::string endereco;
    std::vector<std::pair<std::string, std::string>> cabecalhos;  // besides the User-Agent
    std::string corpo;                                             // sent with POST

    // Whole-request limit: connecting, waiting and reading the whole body.
    // Zero means none.
    std::chrono::milliseconds limite{0};

    // A transfer that moves no byte at all for this long fails (a stalled
    // server that keeps the connection open). Zero means no such limit.
    std::chrono::seconds limiteSemDados{0};

    // When collecting the body: a body longer than this fails with an error
    // as soon as it runs past it. Negative means no cap.
    int64_t maxCorpo = -1;

    // Size of the receive buffer, so of the largest chunk handed over at once;
    // zero leaves the client's own default.
    long tamanhoBuffer = 0;

    // A stop request aborts the exchange at once (`errInterrompido`).
    std::stop_token parar;

    // Streaming: called once with the final status code before any body byte
    // (also for an empty body). Returning false stops the exchange there,
    // which is not an error: the reply comes back with that status.
    std::function<bool(long status)> aoIniciar;
    // Streaming: when set, body bytes go here instead of `Resposta::corpo`,
    // one chunk at a time, as they arrive. Returning false stops the exchange
    // without an error (the caller decided it has had enough).
    std::function<bool(std::string_view pedaco)> aoReceber;
};

struct Resposta {
    long status = 0;
    std::string corpo;            // empty when streamed
    bool interrompido = false;    // a callback stopped the exchange
};

class Transporte {
public:
    virtual ~Transporte() = default;
    // Performs one request. Safe to call from several threads at once.
    virtual Resultado<Resposta> enviar(const Pedido& pedido) = 0;
};

// A transport whose every request also stops when `parar` does: the
// launcher wraps its platform's transport in one tied to its task set.
class TransporteParavel : public Transporte {
public:
    TransporteParavel(Transporte& base, std::stop_token parar) : base_(base), parar_(std::move(parar)) {}
    Resultado<Resposta> enviar(const Pedido& pedido) override {
        if (parar_.stop_requested()) return errInterrompido;
        Pedido p = pedido;
        p.parar = parar_;
        return base_.enviar(p);
    }

private:
    Transporte& base_;
    std::stop_token parar_;
};

// A base address without its trailing slashes.
inline std::string semBarraFinal(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// Plain "http://" is meant for loopback only; true for an address that may
// be used. Only the scheme and host are judged: an address that cannot be
// read at all is left to the transport, which words that error itself.
bool enderecoPermitido(std::string_view endereco);

}  // namespace http
