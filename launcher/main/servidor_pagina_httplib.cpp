// The page server's listener over cpp-httplib (Linux); Windows has its own
// over Winsock (plataforma/win32/servidor_pagina_win32.cpp).
#include <httplib.h>

#include <thread>

#include "comum/ui_embutida.hpp"
#include "main/servidor_pagina.hpp"

namespace {

// Every method gets the same answer for a path; only the path is compared,
// so a query part does not matter.
void responder(const std::string& pagina, const std::string& voz, const httplib::Request& req,
               httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    if (req.path == "/") {
        res.status = 200;
        res.set_content(pagina, "text/html; charset=utf-8");
    } else if (req.path == "/voz.js") {
        res.status = 200;
        res.set_content(voz, "text/javascript; charset=utf-8");
    } else {
        res.status = 404;
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content("404 page not found\n", "text/plain; charset=utf-8");
    }
}

}  // namespace

struct ServidorPagina::Interno {
    httplib::Server servidor;
    std::thread thread;
};

ServidorPagina::ServidorPagina() : interno_(std::make_unique<Interno>()) {}

ServidorPagina::~ServidorPagina() {
    if (!interno_->thread.joinable()) return;
    interno_->servidor.stop();
    interno_->thread.join();
}

Resultado<std::string> ServidorPagina::iniciar() {
    if (interno_->thread.joinable()) return errSimples("O servidor da página já está aberto.");
    auto& servidor = interno_->servidor;
    int porta = servidor.bind_to_any_port("127.0.0.1");
    if (porta <= 0) return errSimples("Não consegui abrir o servidor da página em 127.0.0.1.");
    auto pagina = std::make_shared<const std::string>(montarHTML());
    auto voz = std::make_shared<const std::string>(arquivoUI("voz.js").value_or(std::string_view{}));
    servidor.set_pre_routing_handler([pagina, voz](const httplib::Request& req, httplib::Response& res) {
        responder(*pagina, *voz, req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    interno_->thread = std::thread([&servidor] { servidor.listen_after_bind(); });
    // A stop asked for before the loop runs would be lost, so the server is
    // known to be running before anyone can ask.
    while (!servidor.is_running()) std::this_thread::yield();
    return "http://127.0.0.1:" + std::to_string(porta) + "/";
}
