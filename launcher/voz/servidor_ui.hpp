#pragma once
// The page as the web view loads it: assembled once from the embedded files
// and served from a loopback HTTP server on a port the system picks.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "comum/resultado.hpp"

namespace servidor_ui {

// Reads one embedded file by its name relative to ui/.
using LeitorArquivo = std::function<std::optional<std::string_view>(std::string_view)>;

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64(std::string_view dados);

// Replaces each of the eight asset placeholders, every occurrence, with a
// data address of the file `ler` gives. A missing file becomes an empty one:
// the page still loads, only without that font or sprite.
std::string montarHTML(std::string modelo, const LeitorArquivo& ler);

}  // namespace servidor_ui

// The embedded "index.html" with every placeholder replaced. Never fails.
std::string montarHTML();

// Starts the page server for the life of the process and gives the page's
// address ("http://127.0.0.1:PORT/"), or an error when it cannot listen.
Resultado<std::string> servirUI();
