#include "servico/tls.hpp"

#include <openssl/err.h>

Resultado<ContextoTls> criarContextoTls(const std::filesystem::path& certificado,
                                        const std::filesystem::path& chavePrivada) {
    ContextoTls ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx) return Erro::simples("não consegui preparar o TLS");
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    // A client asking for renegotiation again and again costs the server a
    // handshake each time.
    SSL_CTX_set_options(ctx.get(), SSL_OP_NO_RENEGOTIATION);
    // Writes on non-blocking sockets resume with the same bytes from wherever
    // the caller's buffer now lives.
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(ctx.get(), certificado.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx.get(), chavePrivada.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx.get()) != 1) {
        ERR_clear_error();
        return Erro::simples("não consegui carregar o certificado ou a chave privada");
    }
    return ctx;
}
