#pragma once
// HTTP over Windows' own WinHTTP: the system's TLS and certificate checks,
// the launcher's User-Agent, a time limit on the whole exchange, and
// redirects followed here so that none leaves TLS (https to http) and plain
// http never reaches beyond loopback.
#include "comum/http.hpp"

namespace win32 {

Resultado<http::Resposta> enviarWinHttp(const http::Pedido& pedido);

// True for an address the launcher may use: https anywhere, plain http only
// to a loopback host.
bool enderecoPermitidoWinHttp(std::string_view endereco);

}  // namespace win32
