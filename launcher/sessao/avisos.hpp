#pragma once
// The notice and farm watcher: polls "avisos", hands each good reply to the
// page's notice board, and raises balloons for new notices and for farming
// characters that stopped.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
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

// The watcher's body: polls for the life of the process (the first poll at
// once); returns only once the session's guard is closed at shutdown.
void vigiarAvisos(Sessao& s, const Esperar& esperar);

// Starts the watcher on its own task, pausing on the wake-up queue.
void iniciarVigia(Sessao& s);

}  // namespace sessao
