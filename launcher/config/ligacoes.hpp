#pragma once
// The page bindings of the settings screen.
#include <string>

#include "comum/json_valor.hpp"
#include "comum/resultado.hpp"

struct Estado;
class Sistema;
class Teclado;

namespace ligacao {

// The twelve members the page sees; the key and last notice stay out. The
// push-to-talk key is named by the key watcher's system when there is one.
json::Objeto lerConfig(Estado& estado, const Teclado* teclado = nullptr);

// Stores the folder (trimmed) and the three switches, saves, then applies the
// start-with-session setting. Gives whether the game is in the folder.
Resultado<bool> salvarConfig(Estado& estado, Sistema& sistema, const std::string& pasta,
                             bool esconder, bool avisos, bool iniciar);

}  // namespace ligacao
