#pragma once
// The TLS side of the connection loop: a server context from PEM files, and
// the handful of non-blocking steps the loop and the workers need.
#include <openssl/ssl.h>

#include <filesystem>
#include <memory>

#include "comum/resultado.hpp"

struct LiberarContextoTls {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
using ContextoTls = std::unique_ptr<SSL_CTX, LiberarContextoTls>;

// TLS 1.2 or newer, no renegotiation, the certificate chain and its key.
Resultado<ContextoTls> criarContextoTls(const std::filesystem::path& certificado,
                                        const std::filesystem::path& chavePrivada);
