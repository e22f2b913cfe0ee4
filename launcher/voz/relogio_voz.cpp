/*
 * Drives the voice clock as a loop that sleeps on `Relogio` until the next slot of a fixed grid,
 * runs the tick, then skips slots already past. A stop request ends the sleep and the loop
 * returns.
 */
#include "voz/relogio_voz.hpp"

#include "base/chamadas_pagina.hpp"

namespace voz {

void rodarRelogio(Relogio& relogio, std::chrono::milliseconds periodo, const std::function<void()>& tick,
                  std::stop_token parar) {
    auto proximo = relogio.agora() + periodo;
    for (;;) {
        auto falta = std::chrono::ceil<std::chrono::milliseconds>(proximo - relogio.agora());
        if (!relogio.dormir(std::max(falta, std::chrono::milliseconds(0)), parar)) return;
        tick();
        auto agora = relogio.agora();
        // With 1500 ms and a tick ending at 5500, the slots at 3000 and 4500 are dropped and the
        // next one is 6000.
        proximo += periodo;
        while (proximo < agora) proximo += periodo;
    }
}

void rodarRelogioVoz(Relogio& relogio, const std::function<void(std::string)>& enviar, std::stop_token parar) {
    rodarRelogio(relogio, periodoRelogio, [&] { enviar(pagina::vozTick()); }, parar);
}

}  // namespace voz
