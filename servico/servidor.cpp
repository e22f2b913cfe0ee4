/*
 * Builds and runs the service's web host. `criar` opens the database in the data folder, builds
 * the account, game, voice and patch parts on it, then calls `montar`. `montar` sets up TLS when
 * both PEM paths are given, creates the connection loop (`Recepcao`) with `atender` as its
 * per-request callback, and registers the routes, error handlers and optional request log on an
 * httplib server that only parses, routes and writes replies. `escutar` binds and `rodar` serves;
 * `parar` ends the loop and is also run by the destructor.
 */
#include "servico/servidor.hpp"

#include <httplib.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <system_error>

#include "servico/api.hpp"
#include "servico/http_json.hpp"
#include "servico/pasta_dados.hpp"
#include "servico/tls.hpp"

namespace fs = std::filesystem;

namespace {

// A request whose path starts with this goes to the pre-routing handler, and only the rest of the
// path after it is given to `patch_.arquivo`.
constexpr std::string_view prefixoArquivos = "/patch/arquivos/";

// Streams a file of the patch area in blocks, so a large game file never sits in memory.
void servirArquivo(httplib::Response& res, const fs::path& caminho, const char* tipo) {
    // The size is taken first so the reply can announce the full length; if getting the size or
    // opening the file fails, the client gets a JSON 404.
    std::error_code ec;
    auto tamanho = fs::file_size(caminho, ec);
    // Shared because the provider lambda is kept and called after this function returns, so the
    // stream must live as long as the reply does.
    auto arquivo = std::make_shared<std::ifstream>(caminho, std::ios::binary);
    if (ec || !*arquivo) return responderErro(res, 404, "Arquivo não encontrado.");
    res.status = 200;
    res.set_content_provider(size_t(tamanho), tipo,
                             [arquivo](size_t inicio, size_t quanto, httplib::DataSink& saida) {
                                 // Each call reads at most 256 KiB from offset `inicio`: asked for
                                 // 1 MiB, it sends 256 KiB and the library asks again from the
                                 // next offset.
                                 std::vector<char> bloco(std::min<size_t>(quanto, 256 * 1024));
                                 arquivo->seekg(std::streamoff(inicio));
                                 arquivo->read(bloco.data(), std::streamsize(bloco.size()));
                                 // Nothing read means the file ended before the announced length;
                                 // returning false ends the transfer there.
                                 if (arquivo->gcount() <= 0) return false;
                                 // The last block may be shorter than the buffer, so only the
                                 // bytes actually read are written; a failed write also ends the
                                 // stream.
                                 return saida.write(bloco.data(), size_t(arquivo->gcount()));
                             });
}

// Control characters in a decoded path would let a client forge log lines.
std::string limpoParaRegistro(const std::string& s) {
    // Also cut to 300 characters so one request cannot make a huge log line; a tab, for instance,
    // is logged as '?'.
    std::string r = s.substr(0, 300);
    for (char& c : r)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return r;
}

}  // namespace

// The library's request handling (parsing, routing, replies) run on a
// request our own connection loop has already read whole.
class MotorHttp : public httplib::Server {
public:
    // The library streams a reply body only while its listening socket is
    // set; ours lives in the connection loop, so a placeholder stands in.
    MotorHttp() : marcador_(::open("/dev/null", O_RDONLY | O_CLOEXEC)) { svr_sock_ = marcador_; }
    // The library's socket field is cleared before the placeholder is closed, so it no longer
    // names a closed descriptor.
    ~MotorHttp() override {
        svr_sock_ = -1;
        if (marcador_ >= 0) ::close(marcador_);
    }
    using httplib::Server::process_request;

private:
    // The /dev/null descriptor from the constructor; it is -1 if that open failed, which the
    // destructor checks.
    int marcador_;
};

Resultado<std::unique_ptr<Banco>> abrirBanco(const fs::path& dados) {
    // If the folder cannot be made, that error is returned and no database is opened.
    if (auto s = criarPastaDados(dados); !s) return s.erro();
    return Banco::abrir(dados / "servico.db");
}

// Declaration order makes this work: `banco_` is built before the parts that take `*banco_`, and
// `senhas_` before `contas_`, which keeps its address.
ServidorServico::ServidorServico(ConfigServidor config, std::unique_ptr<Banco> banco)
    : config_(std::move(config)),
      banco_(std::move(banco)),
      senhas_(config_.hashesSimultaneos, config_.hashesNaFila),
      contas_(*banco_, config_.relogio, config_.contas, &senhas_),
      jogo_(*banco_, config_.relogio),
      voz_(*banco_, config_.relogio, config_.voz),
      patch_(config_.dados) {}

ServidorServico::~ServidorServico() { parar(); }

Resultado<std::unique_ptr<ServidorServico>> ServidorServico::criar(ConfigServidor config) {
    auto banco = abrirBanco(config.dados);
    if (!banco) return banco.erro();
    // The constructor is private, so `make_unique` cannot reach it.
    std::unique_ptr<ServidorServico> s(new ServidorServico(std::move(config), std::move(*banco)));
    // A failed `montar` destroys the half-built server and passes its error on.
    if (auto m = s->montar(); !m) return m.erro();
    return s;
}

Status ServidorServico::montar() {
    SSL_CTX* tls = nullptr;
    if (config_.certificado || config_.chavePrivada) {
        // TLS is all or nothing: one path without the other is an error, and neither means plain
        // HTTP.
        if (!config_.certificado || !config_.chavePrivada)
            return Erro::simples("HTTPS precisa do certificado e da chave privada");
        auto contexto = criarContextoTls(*config_.certificado, *config_.chavePrivada);
        if (!contexto) return contexto.erro();
        // `tls_` owns the context and the loop gets only the raw pointer, so `tls_` must outlive
        // `recepcao_`.
        tls_ = std::move(*contexto);
        tls = tls_.get();
    }
    auto motor = std::make_unique<MotorHttp>();
    // `motor_` keeps the derived type to reach `process_request`; `http_` owns the object.
    motor_ = motor.get();
    http_ = std::move(motor);
    // The loop's body limit matches the library's payload limit set below, so both refuse the same
    // sizes.
    config_.recepcao.limites.corpo = config_.limiteCorpo;
    recepcao_ = std::make_unique<Recepcao>(
        config_.recepcao, config_.relogioConexoes, [this](FluxoConexao& f, bool fechar) { return atender(f, fechar); },
        tls);
    httplib::Server& h = *http_;
    // What the replies' Keep-Alive header announces is what the loop does.
    h.set_keep_alive_max_count(size_t(config_.recepcao.pedidosPorConexao));
    // Milliseconds become whole seconds with a floor of one: 500 ms gives 0, raised to 1.
    h.set_keep_alive_timeout(std::max<time_t>(1, config_.recepcao.ociosoMaximoMs / 1000));
    h.set_payload_max_length(config_.limiteCorpo);

    // Patch files are routed before the body is read: they are GET only, and
    // a prefix test keeps arbitrary long paths away from any pattern matching.
    h.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        std::string_view caminho = req.path;
        // Any other path falls through to the pattern routes below.
        if (caminho.substr(0, prefixoArquivos.size()) != prefixoArquivos) return httplib::Server::HandlerResponse::Unhandled;
        if (req.method != "GET" && req.method != "HEAD") {
            res.set_header("Allow", "GET");
            responderErro(res, 405, "Use GET nos arquivos do patch.");
        } else if (auto arquivo = patch_.arquivo(caminho.substr(prefixoArquivos.size()), req.get_param_value("v")); !arquivo) {
            responderErro(res, 404, "Arquivo não encontrado.");
        } else {
            servirArquivo(res, *arquivo, "application/octet-stream");
        }
        // Every patch-file request ends here, even when refused, so none reaches the pattern
        // routes.
        return httplib::Server::HandlerResponse::Handled;
    });
    h.Get("/patch/manifest\\.json", [this](const httplib::Request&, httplib::Response& res) {
        auto m = patch_.manifest();
        if (!m) return responderErro(res, 404, "Nenhum patch publicado.");
        res.set_header("Cache-Control", "no-cache");
        servirArquivo(res, *m, "application/json; charset=utf-8");
    });
    h.Get("/status\\.php", [this](const httplib::Request&, httplib::Response& res) {
        auto s = jogo_.status();
        // The lookup's own error is not passed on; the client sees only a generic 500.
        if (!s) return responderErro(res, 500, "Erro interno do servidor.");
        responderJson(res, 200, *s);
    });
    // GET and POST share one handler; the launcher API code tells them apart.
    auto launcher = [this](const httplib::Request& req, httplib::Response& res) {
        atenderLauncherApi(req, res, contas_, jogo_);
    };
    h.Get("/launcher_api\\.php", launcher);
    h.Post("/launcher_api\\.php", launcher);
    auto voz = [this](const httplib::Request& req, httplib::Response& res) { atenderVozApi(req, res, contas_, voz_); };
    h.Get("/voz_api\\.php", voz);
    h.Post("/voz_api\\.php", voz);

    // Whatever the library itself refuses (unknown path, oversized body,
    // malformed request) still answers in JSON.
    h.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // A body already present was written by a handler, such as the JSON 404 above, and is kept
        // as it is.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        // Any other status the library sets, 400 or 405 for instance, gets the generic message.
        const char* msg = res.status == 404 ? "Endereço não encontrado."
                          : res.status == 413 ? "Pedido grande demais."
                                              : "Pedido inválido.";
        responderErro(res, res.status, msg);
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Any exception escaping a handler becomes a generic JSON 500; the exception itself is
    // dropped.
    h.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        responderErro(res, 500, "Erro interno do servidor.");
    });
    if (config_.registrarPedidos) {
        h.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "%s %s %d\n", limpoParaRegistro(req.method).c_str(),
                         limpoParaRegistro(req.path).c_str(), res.status);
        });
    }
    return {};
}

bool ServidorServico::atender(FluxoConexao& fluxo, bool fechar) {
    bool fechada = false;
    // Runs one request the loop has already read whole through the library; the empty lambda adds
    // no setup of its own.
    const bool ok = motor_->process_request(fluxo, fechar, fechada, [](httplib::Request&) {});
    // True lets the loop keep the connection for another request; false when the library failed or
    // chose to close it.
    return ok && !fechada;
}

Resultado<int> ServidorServico::escutar(const std::string& endereco, int porta) {
    return recepcao_->escutar(endereco, porta);
}

void ServidorServico::rodar() { recepcao_->rodar(); }

void ServidorServico::parar() {
    // The check covers a server whose `montar` failed before the loop existed, since the
    // destructor still calls this.
    if (recepcao_) recepcao_->parar();
}

// False when no loop was ever made.
bool ServidorServico::rodando() const { return recepcao_ && recepcao_->rodando(); }
