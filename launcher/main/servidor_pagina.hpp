#pragma once
// The page as the web view loads it: assembled once from the embedded files
// and served from a loopback HTTP server on a port the system picks.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comum/resultado.hpp"

namespace servidor_pagina {

// Reads one embedded file by its name relative to ui/.
using LeitorArquivo = std::function<std::optional<std::string_view>(std::string_view)>;

// A file the page refers to through a placeholder of its template.
struct Ativo {
    std::string marcador;  // "{{IMG_MAGA}}"
    std::string arquivo;   // "img/maga.png", also its path on the server after "/"
    std::string tipo;      // "image/png"
};

// The fonts first, then the six sprites in the order of their one list of names.
const std::vector<Ativo>& ativos();

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64(std::string_view dados);

// Replaces each asset placeholder, every occurrence, with a data address of
// the file `ler` gives: the page then needs nothing but itself. A missing
// file becomes an empty one: the page still loads, only without that font or
// sprite.
std::string montarHTML(std::string modelo, const LeitorArquivo& ler);

// Replaces each asset placeholder with the file's path on the page server,
// followed by a digest of its content ("/img/maga.png?v=…"), so that the
// browser may keep the file for as long as it likes and still never shows a
// stale one after the launcher changes it.
std::string montarHTMLServido(std::string modelo, const LeitorArquivo& ler);

// One answer of the page server: the body, its type and its cache rule.
struct Arquivo {
    std::string corpo;
    std::string tipo;
    std::string cache;
};

// The page server's table of answers, by exact path: the page, its voice
// script (both in this system's words) and every font and sprite. Every
// listener serves this table and nothing else.
using Tabela = std::map<std::string, Arquivo, std::less<>>;
Tabela montarTabela();

}  // namespace servidor_pagina

// The embedded "index.html" with every placeholder replaced by a data
// address, for a web view that cannot reach the page server. Never fails.
std::string montarHTML();

// The loopback server the web view loads the page from. It answers on its
// own threads until the object is destroyed, which stops and joins it.
class ServidorPagina {
public:
    ServidorPagina();
    ~ServidorPagina();
    ServidorPagina(const ServidorPagina&) = delete;
    ServidorPagina& operator=(const ServidorPagina&) = delete;

    // Listens on 127.0.0.1, on a port the system picks, and gives the page's
    // address ("http://127.0.0.1:PORT/"), or an error when it cannot listen.
    Resultado<std::string> iniciar();

private:
    struct Interno;
    std::unique_ptr<Interno> interno_;
};
