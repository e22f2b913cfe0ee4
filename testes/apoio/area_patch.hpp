/*
 * Stands in for the patch area on a loopback server: a manifest route and a files route whose
 * content and misbehaviour the test sets through public fields and `publicar`. Each request is
 * recorded, the manifest's `t` parameter in `valoresT` and each file path with its `v` in
 * `pedidos`, so a test can check what a client asked for. The mutex `m_` guards what the handlers
 * touch, and every route, extra ones included, is registered before the constructor starts the
 * server.
 */
#pragma once
// A patch area on a loopback server that can misbehave on command: serves a
// manifest text and files by path, and for a chosen path answers with another
// status, cuts the body, never ends it, or stalls after the headers.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "apoio/servidor_loopback.hpp"
#include "atualizador/sha256.hpp"

// Hex SHA-256 of a whole string in one call.
inline std::string sha256De(const std::string& s) {
    Sha256 h;
    h.adicionar(s);
    return h.hex();
}

class AreaPatch {
public:
    enum class Modo { normal, status, corta, semFim, trava };
    struct Arquivo {
        std::string conteudo;
        Modo modo = Modo::normal;
        int status = 200;
    };

    // `rotasExtras` may add routes of its own (other endpoints of the same
    // service) before the server starts.
    explicit AreaPatch(const std::function<void(httplib::Server&)>& rotasExtras = {}) {
        s.srv.Get("/patch/manifest.json", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard l(m_);
            // Recorded before the status check, so refused fetches are counted too.
            valoresT.push_back(req.get_param_value("t"));
            // A status other than 200 is sent with no body.
            if (statusManifest != 200) {
                res.status = statusManifest;
                return;
            }
            // Until a test sets `manifest`, its text is "null".
            res.set_content(manifest, "application/json");
        });
        s.srv.Get(R"(/patch/arquivos/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            // Copied under the lock and answered after it is released, so a stalling mode does not
            // block other requests or `publicar`.
            Arquivo a;
            {
                std::lock_guard l(m_);
                // Everything after the prefix, such as "a/b.pak" for "/patch/arquivos/a/b.pak".
                std::string caminho = req.matches[1];
                // Recorded before the lookup, so misses count as well; with no `v` it reads
                // "a/b.pak?v=".
                pedidos.push_back(caminho + "?v=" + req.get_param_value("v"));
                auto it = arquivos.find(caminho);
                if (it == arquivos.end()) {
                    res.status = 404;
                    return;
                }
                a = it->second;
            }
            responder(a, res);
        });
        // Run before `iniciar`, so the extra routes exist when the first request arrives.
        if (rotasExtras) rotasExtras(s.srv);
        s.iniciar();
    }

    std::string base() const { return s.base(); }

    void publicar(const std::string& caminho, const std::string& conteudo, Modo modo = Modo::normal, int status = 200) {
        std::lock_guard l(m_);
        // Publishing a path again replaces what it had.
        arquivos[caminho] = {conteudo, modo, status};
    }

    std::vector<std::string> pedidosDe(const std::string& prefixo) {
        std::lock_guard l(m_);
        std::vector<std::string> r;
        for (auto& p : pedidos)
            if (p.rfind(prefixo, 0) == 0) r.push_back(p);
        return r;
    }

    std::string manifest = "null";
    int statusManifest = 200;
    std::vector<std::string> valoresT;
    std::vector<std::string> pedidos;
    ServidorLoopback s;

private:
    void responder(const Arquivo& a, httplib::Response& res) {
        switch (a.modo) {
            case Modo::normal:
                res.set_content(a.conteudo, "application/octet-stream");
                return;
            case Modo::status:
                res.status = a.status;
                res.set_content(a.conteudo, "text/plain");
                return;
            case Modo::corta:
                // Announces the whole length, sends half, then drops the connection.
                res.set_content_provider(a.conteudo.size(), "application/octet-stream",
                                         [c = a.conteudo](size_t, size_t, httplib::DataSink& sink) {
                                             // With 11 bytes announced, 5 are written, and
                                             // returning false drops the connection.
                                             sink.write(c.data(), c.size() / 2);
                                             return false;
                                         });
                return;
            case Modo::semFim:
                res.set_chunked_content_provider("application/octet-stream",
                                                 [this](size_t, httplib::DataSink& sink) {
                                                     std::string bloco(65536, 'z');
                                                     // Sends 64 KiB chunks until the server is shutting
                                                     // down or a write fails.
                                                     return !s.encerrando && sink.write(bloco.data(), bloco.size());
                                                 });
                return;
            case Modo::trava:
                res.set_chunked_content_provider("application/octet-stream",
                                                 [this](size_t, httplib::DataSink&) {
                                                     // Holds the reply after its headers until the server
                                                     // shuts down or 10 seconds pass.
                                                     s.esperarAteEncerrar(std::chrono::seconds(10));
                                                     return false;
                                                 });
                return;
        }
    }

    std::mutex m_;
    std::map<std::string, Arquivo> arquivos;
};
