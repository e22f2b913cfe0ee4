#include "main/servidor_pagina.hpp"

#include <httplib.h>

#include <array>
#include <thread>

#include "comum/base64.hpp"
#include "main/textos_pagina.hpp"
#include "comum/ui_embutida.hpp"

namespace servidor_pagina {

std::string base64(std::string_view dados) { return base64::codificar(dados); }

namespace {

struct Substituicao {
    std::string marcador;
    std::string arquivo;
    std::string_view tipo;
};

// The fonts first, then the six sprites from one list of names.
std::vector<Substituicao> substituicoes() {
    std::vector<Substituicao> s = {
        {"{{FONTE_PS2P}}", "fontes/PressStart2P.woff2", "font/woff2"},
        {"{{FONTE_VT323}}", "fontes/VT323.woff2", "font/woff2"},
    };
    for (std::string nome : {"cavaleiro", "maga", "arqueira", "orc", "anao", "slime"}) {
        std::string maiusculo = nome;
        for (char& c : maiusculo) c = char(c - 'a' + 'A');
        s.push_back({"{{IMG_" + maiusculo + "}}", "img/" + nome + ".png", "image/png"});
    }
    return s;
}

void substituirTodos(std::string& texto, std::string_view de, std::string_view para) {
    for (size_t pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + para.size()))
        texto.replace(pos, de.size(), para);
}

}  // namespace

std::string montarHTML(std::string modelo, const LeitorArquivo& ler) {
    for (const auto& s : substituicoes()) {
        if (modelo.find(s.marcador) == std::string::npos) continue;
        std::string_view dados = ler(s.arquivo).value_or(std::string_view{});
        std::string endereco = "data:" + std::string(s.tipo) + ";base64," + base64(dados);
        substituirTodos(modelo, s.marcador, endereco);
    }
    return modelo;
}

}  // namespace servidor_pagina

std::string montarHTML() {
    std::string modelo(arquivoUI("index.html").value_or(std::string_view{}));
    return adaptarTextosPagina(servidor_pagina::montarHTML(std::move(modelo), arquivoUI));
}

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
    auto voz = std::make_shared<const std::string>(
        adaptarTextosPagina(std::string(arquivoUI("voz.js").value_or(std::string_view{}))));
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
