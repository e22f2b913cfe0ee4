/*
 * Binds push-to-talk to the saved settings. Start-up hands the saved key to the watcher, using
 * "MOUSE4" when none is saved. A save updates the record, the live key and the file together.
 */
#include "voz/ligacoes_voz.hpp"

#include "base/estado.hpp"
#include "voz/tecla_falar.hpp"

namespace voz {

Status instalarTeclaFalar(Estado& estado, TeclaFalar& tecla, Teclado* teclado) {
    if (estado.configAtual.VozTecla.empty()) estado.configAtual.VozTecla = "MOUSE4";
    tecla.definirTecla(estado.configAtual.VozTecla);
    return tecla.ligar(teclado);
}

Status salvarVoz(Estado& estado, TeclaFalar& tecla, const std::string& mic, const std::string& modo,
                 const std::string& codigo, int64_t volume) {
    // The lock is held through the save, so the written record never mixes old and new values.
    std::lock_guard l(estado.travaConfig);
    Config& c = estado.configAtual;
    c.VozMic = mic;
    c.VozModo = modo;
    c.VozTecla = codigo;
    c.VozVolume = volume;
    tecla.definirTecla(codigo);
    return ::salvarConfig(c, estado.dados);
}

}  // namespace voz
