#pragma once
// The connection loop in front of the HTTP handlers. One thread waits on
// every open connection with epoll and reads whatever arrives; only a request
// that is whole in memory goes to a worker, so a slow or idle client costs a
// buffer, never a thread. A request must arrive whole within its deadline
// (counted from its first byte, not renewed by each byte), a kept-alive
// connection may stay quiet only so long, and each client address may hold
// only so many connections. With TLS, the handshake runs in the loop too,
// within the first request's deadline.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "comum/resultado.hpp"
#include "servico/enquadramento.hpp"
#include "servico/fluxo_conexao.hpp"
#include "servico/trabalhadores.hpp"

struct RegrasRecepcao {
    int conexoesPorEndereco = 32;
    int conexoesMaximas = 4000;
    int64_t prazoPedidoMs = 10'000;   // from a request's first byte until it is whole
    int64_t ociosoMaximoMs = 5'000;   // a kept-alive connection waiting for its next request
    int64_t prazoEscritaMs = 10'000;  // a client that takes none of its reply for this long is dropped
    int pedidosPorConexao = 1000;
    LimitesPedido limites;
    int trabalhadoresProntos = 0;  // ready to run (0: four per core)
    int trabalhadoresMaximos = 64; // including those that stand in for workers waiting on slow clients
};

// Milliseconds on a clock that never goes back; tests hand in their own.
using RelogioMonotono = std::function<int64_t()>;
int64_t agoraMonotono();

class Recepcao {
public:
    // Answers the one request the stream holds; `fechar` asks for the
    // connection to end after it. False when the connection must end.
    using Atender = std::function<bool(FluxoConexao&, bool fechar)>;

    // With `tls`, every connection speaks TLS with that context (kept by the caller).
    Recepcao(RegrasRecepcao regras, RelogioMonotono relogio, Atender atender, SSL_CTX* tls = nullptr);
    ~Recepcao();
    Recepcao(const Recepcao&) = delete;
    Recepcao& operator=(const Recepcao&) = delete;

    // Binds; port 0 takes any free port. Gives the port.
    Resultado<int> escutar(const std::string& endereco, int porta);
    // Serves until `parar`; returns at once when not bound.
    void rodar();
    void parar();
    bool rodando() const { return rodando_; }

private:
    struct Conexao;

    void aceitar();
    void recusar(int soquete, int status, const std::string& msg);
    void ler(Conexao& c);
    bool lerTls(Conexao& c, size_t teto);
    void enviarCurto(Conexao& c, const std::string& texto);
    void examinar(Conexao& c);
    void despachar(Conexao& c, size_t tamanho, bool ultimo);
    void devolver(Conexao* c, bool manter);
    void receberDevolvidas();
    void varrerPrazos();
    void rearmar(Conexao& c, bool escrita = false);
    void armar(int fd, bool escrita);
    void fechar(Conexao& c);
    void encerrar();

    const RegrasRecepcao regras_;
    const RelogioMonotono relogio_;
    const Atender atender_;
    SSL_CTX* const tls_;
    Trabalhadores trabalhadores_;
    std::vector<char> bloco_;  // what each read lands in, on the loop's thread
    int escuta_ = -1, epoll_ = -1, despertar_ = -1, reserva_ = -1;
    std::unordered_map<int, std::unique_ptr<Conexao>> conexoes_;
    std::unordered_map<std::string, int> porEndereco_;
    std::mutex travaDevolvidas_;
    std::vector<std::pair<Conexao*, bool>> devolvidas_;
    std::atomic<bool> parar_{false}, rodando_{false};
};
