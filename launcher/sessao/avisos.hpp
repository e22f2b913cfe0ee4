#pragma once
// The notice and farm watcher: polls "avisos", hands each good reply to the
// page's notice board, and raises balloons for new notices and for farming
// characters that stopped.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "comum/json.hpp"
#include "comum/registros.hpp"

namespace sessao {

struct Sessao;

using ::avisoAPI;
using ::farmAPI;
using ::respostaAvisos;

inline constexpr std::chrono::seconds pausaVisivel{15};
inline constexpr std::chrono::seconds pausaEscondida{60};

// Waits for the pause or a wake-up signal, whichever comes first.
using Esperar = std::function<void(std::chrono::seconds pausa)>;

// One poll.
void consultarAvisos(Sessao& s);

// One poll, then one pause chosen from the window's state as it begins.
void passoVigia(Sessao& s, const Esperar& esperar);

// The watcher's body: polls until `parar` is requested (the first poll at
// once); `esperar` must end early on that request too.
void vigiarAvisos(Sessao& s, const Esperar& esperar, std::stop_token parar);

// Starts the watcher on its own task, pausing on the wake-up queue.
void iniciarVigia(Sessao& s);

}  // namespace sessao
