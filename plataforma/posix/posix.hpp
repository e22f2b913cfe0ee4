#pragma once
// The POSIX implementations of the core's OS facilities. Only a program's
// entry (and tests of these backends) reach for them; the core gets them
// through the launcher's platform bundle.
#include <memory>

#include "plataforma/disco.hpp"
#include "plataforma/processo.hpp"
#include "plataforma/processos.hpp"

namespace disco {
// The real file system.
Disco& doSistema();
}  // namespace disco

// Starting programs detached (the new launcher after a self-update).
Processos& processosDoSistema();

// Starting the game client the way a double click would.
std::unique_ptr<AbridorProgramas> abridorDoSistema();
