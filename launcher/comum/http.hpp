#pragma once
// The one HTTP client of the launcher (libcurl underneath). Every request to
// the service goes through `http::enviar`, which always sends the launcher's
// User-Agent, keeps TLS verification on, follows redirects, and bounds the
// whole exchange by the request's own time limit.
//
//     http::Pedido p;
//     p.endereco = http::enderecoServico() + "/status.php";
//     p.limite = std::chrono::seconds(8);
//     auto r = http::enviar(p);
//     if (!r) return r.erro();          // the HTTP client's own description
//     if (r->status != 200) ...;        // every status comes back; callers decide
//
// A failure (name resolution, connection, TLS, time limit, size cap) is an
// `Erro` whose text is libcurl's description. Any status code is a success of
// the exchange; interpreting it is the caller's job.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comum/resultado.hpp"

namespace http {

inline constexpr const char* userAgent = "QuorvintelLauncher/0.5.5";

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
    // zero leaves libcurl's own default.
    long tamanhoBuffer = 0;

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

// Performs one request. Safe to call from several threads at once; each thread
// keeps its own connection cache, so repeated requests reuse connections.
Resultado<Resposta> enviar(const Pedido& pedido);

// The service's base address (no trailing "/"): the build setting, unless a
// test replaced it with `definirEnderecoServico`.
std::string enderecoServico();
void definirEnderecoServico(std::string base);

// Plain "http://" is meant for loopback only; true for an address that may be used.
bool enderecoPermitido(std::string_view endereco);

}  // namespace http
