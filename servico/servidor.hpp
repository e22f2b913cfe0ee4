#pragma once
// The service's web host: patch area, status, launcher API and voice API,
// over HTTP on loopback or over HTTPS.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "comum/resultado.hpp"
#include "servico/banco.hpp"
#include "servico/contas.hpp"
#include "servico/jogo.hpp"
#include "servico/patch.hpp"
#include "servico/pool_senhas.hpp"
#include "servico/recepcao.hpp"
#include "servico/relogio.hpp"
#include "servico/tls.hpp"
#include "servico/voz.hpp"

namespace httplib { class Server; }
class MotorHttp;

struct ConfigServidor {
    std::filesystem::path dados;
    Relogio relogio = agoraDoSistema;
    RegrasContas contas;
    RegrasVoz voz;
    size_t limiteCorpo = 256 * 1024;
    // Connections, deadlines and workers (`trabalhadoresMaximos` is the
    // "--threads" setting).
    RegrasRecepcao recepcao;
    RelogioMonotono relogioConexoes = agoraMonotono;
    int hashesSimultaneos = 0;  // 0: half the cores, at least one
    int hashesNaFila = 8;
    bool registrarPedidos = false;  // one line per request on stderr: method, path, status
    std::optional<std::filesystem::path> certificado, chavePrivada;
};

class ServidorServico {
public:
    static Resultado<std::unique_ptr<ServidorServico>> criar(ConfigServidor config);
    ~ServidorServico();

    // Binds; port 0 takes any free port. Gives the port.
    Resultado<int> escutar(const std::string& endereco, int porta);
    // Serves until `parar`; returns at once when not bound.
    void rodar();
    void parar();
    bool rodando() const;

    Contas& contas() { return contas_; }
    Jogo& jogo() { return jogo_; }
    Voz& voz() { return voz_; }
    PoolSenhas& senhas() { return senhas_; }

private:
    ServidorServico(ConfigServidor config, std::unique_ptr<Banco> banco);
    Status montar();
    bool atender(FluxoConexao& fluxo, bool fechar);

    ConfigServidor config_;
    std::unique_ptr<Banco> banco_;
    PoolSenhas senhas_;
    Contas contas_;
    Jogo jogo_;
    Voz voz_;
    AreaPatch patch_;
    // The library parses, routes and writes; our own connection loop (TLS
    // included) decides when a request is whole and which thread answers it.
    std::unique_ptr<httplib::Server> http_;
    MotorHttp* motor_ = nullptr;  // the same object as `http_`
    ContextoTls tls_;             // outlives the loop that uses it
    std::unique_ptr<Recepcao> recepcao_;
};

// The database file inside a data folder, created with the folder.
Resultado<std::unique_ptr<Banco>> abrirBanco(const std::filesystem::path& dados);
