#include "voz/relogio_voz.hpp"

#include "main/chamadas_pagina.hpp"

namespace voz {

bool RelogioReal::dormirAte(Instante quando, std::stop_token parar) {
    std::unique_lock l(m_);
    cv_.wait_until(l, parar, quando, [] { return false; });
    return !parar.stop_requested();
}

void rodarRelogio(Relogio& relogio, std::chrono::milliseconds periodo, const std::function<void()>& tick,
                  std::stop_token parar) {
    auto proximo = relogio.agora() + periodo;
    while (relogio.dormirAte(proximo, parar)) {
        tick();
        auto agora = relogio.agora();
        proximo += periodo;
        while (proximo < agora) proximo += periodo;
    }
}

std::jthread iniciarRelogioVoz(Relogio& relogio, std::function<void(std::string)> enviar) {
    return std::jthread([&relogio, enviar = std::move(enviar)](std::stop_token parar) {
        rodarRelogio(relogio, periodoRelogio, [&] { enviar(pagina::vozTick()); }, parar);
    });
}

}  // namespace voz
