#pragma once
// HTTP over Windows' own WinHTTP: the system's TLS and certificate checks,
// the launcher's User-Agent, a time limit on the whole exchange, and
// redirects followed here so that none leaves TLS (https to http) and plain
// http never reaches beyond loopback.
#include "comum/http.hpp"

namespace win32 {

// A stop request (`Pedido::parar`) closes the open request handle, which
// ends the exchange with `http::errInterrompido`.
class TransporteWinHttp : public http::Transporte {
public:
    Resultado<http::Resposta> enviar(const http::Pedido& pedido) override;
};

}  // namespace win32
