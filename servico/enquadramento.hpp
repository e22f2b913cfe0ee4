#pragma once
// Tells when the bytes read from a connection hold one whole HTTP/1.1
// request, so the connection loop hands a worker only requests it can answer
// without waiting on the client.
#include <cstddef>
#include <string_view>

struct LimitesPedido {
    size_t cabecalho = 16 * 1024;  // request line and headers
    size_t corpo = 256 * 1024;
};

struct Quadro {
    enum class Estado {
        incompleto,  // keep reading
        completo,    // `tamanho` bytes are exactly one request
        ultimo,      // over a limit: answer what is there (the limit's error), then close
        invalido,    // cannot be framed safely: refuse it and close
    };
    Estado estado = Estado::incompleto;
    size_t tamanho = 0;
    // Where an "Expect: 100-continue" line sits, when the body is still to
    // come: the loop answers it itself and drops the line.
    size_t expectInicio = 0, expectTamanho = 0;
};

Quadro enquadrar(std::string_view dados, const LimitesPedido& limites);
