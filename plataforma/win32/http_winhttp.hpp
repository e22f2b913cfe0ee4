#pragma once
// HTTP over Windows' own WinHTTP: the system's TLS and certificate checks,
// the launcher's User-Agent, a time limit on the whole exchange, and
// redirects followed here so that none leaves TLS (https to http) and plain
// http never reaches beyond loopback.
#include "comum/http.hpp"

namespace win32 {

// A stop request (`Pedido::parar`) ends the exchange at once with
// `http::errInterrompido`, even in the middle of a blocked call: the calls
// run on a thread of the exchange's own, the caller stops waiting, and the
// request handle is closed; the call then returns (at once on Windows, with
// the connection's end or its timeout under Wine) and the thread ends.
class TransporteWinHttp : public http::Transporte {
public:
    Resultado<http::Resposta> enviar(const http::Pedido& pedido) override;
};

}  // namespace win32
