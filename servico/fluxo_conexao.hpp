#pragma once
// The stream a worker answers one request through: the request comes from
// the bytes the connection loop already read, the reply goes to the socket.
// Small writes are gathered so a reply's head and body leave together. On a
// TLS connection the reply goes through the connection's TLS session.
#include <httplib.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <string>

class FluxoConexao : public httplib::Stream {
public:
    FluxoConexao(int soquete, std::string_view entrada, std::string ip, int porta, int64_t prazoEscritaMs,
                 SSL* tls = nullptr)
        : soquete_(soquete),
          entrada_(entrada),
          ip_(std::move(ip)),
          porta_(porta),
          prazoEscritaMs_(prazoEscritaMs),
          tls_(tls) {}

    bool is_readable() const override { return lido_ < entrada_.size(); }
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& porta) const override;
    void get_local_ip_and_port(std::string& ip, int& porta) const override;
    int socket() const override { return soquete_; }

    // Sends whatever is still gathered; false when the client stopped reading.
    bool despejar();
    size_t lido() const { return lido_; }

private:
    bool escreverTudo(const char* p, size_t n);

    int soquete_;
    std::string_view entrada_;
    size_t lido_ = 0;
    std::string saida_;
    bool falhou_ = false;
    std::string ip_;
    int porta_;
    int64_t prazoEscritaMs_;
    SSL* tls_;
};

// Sends all of `n` bytes on a non-blocking socket, directly or through TLS,
// waiting at most `prazoMs` whenever the client takes nothing.
bool enviarTudo(int soquete, SSL* tls, const char* p, size_t n, int64_t prazoMs);
