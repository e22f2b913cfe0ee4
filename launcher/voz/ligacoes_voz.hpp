#pragma once
// Start-up and the settings binding of push-to-talk.
#include <cstdint>
#include <string>

#include "comum/resultado.hpp"

struct Estado;
class Teclado;
class TeclaFalar;

namespace voz {

// Called once at start-up on the UI thread, before any binding can run:
// an empty saved key becomes "MOUSE4" in memory (it reaches the file with the
// next save), the key becomes the push-to-talk key and the watcher starts.
// Fails when the watcher cannot run; push-to-talk is then unavailable.
Status instalarTeclaFalar(Estado& estado, TeclaFalar& tecla, Teclado* teclado);

// The `salvarVoz` binding: stores the four voice settings unchanged, makes the
// key take effect at once and saves the whole record. A failed save keeps
// the new values in memory and gives the save's error.
Status salvarVoz(Estado& estado, TeclaFalar& tecla, const std::string& mic, const std::string& modo,
                 const std::string& codigo, int64_t volume);

}  // namespace voz
