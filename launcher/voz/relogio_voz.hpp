#pragma once
// The voice clock: asks the page to run its voice tick every 1.5 s while the
// launcher runs. A tick that falls behind is skipped, not made up.
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "base/relogio.hpp"

namespace voz {

inline constexpr std::chrono::milliseconds periodoRelogio{1500};

// Runs `tick` every `periodo` on the calling thread until `parar` is requested.
// Ticks stay on the grid of the start time; those missed while `tick` or the
// machine was slow are dropped.
void rodarRelogio(Relogio& relogio, std::chrono::milliseconds periodo, const std::function<void()>& tick,
                  std::stop_token parar);

// The clock's task body: each tick hands `enviar` the page's tick call.
void rodarRelogioVoz(Relogio& relogio, const std::function<void(std::string)>& enviar, std::stop_token parar);

}  // namespace voz
