#pragma once
// The HTTP transport over libcurl (Linux and other POSIX systems).
#include "comum/http.hpp"

namespace http {

class TransporteCurl : public Transporte {
public:
    // Each thread keeps its own connection cache, so consecutive requests of
    // a task reuse connections. A stop request wakes the transfer at once.
    Resultado<Resposta> enviar(const Pedido& pedido) override;
};

}  // namespace http
