#pragma once
// The launcher's entry in the desktop session's autostart list.
#include <filesystem>

#include "comum/resultado.hpp"

namespace inicioSessao {

// Creates (ligar) or removes the autostart entry under `pastaConfig`
// ("autostart/QuorvintelLauncher.desktop") that starts `executavel` hidden
// in the tray. Doing it twice is the same as once.
Status aplicar(bool ligar, const std::filesystem::path& pastaConfig, const std::filesystem::path& executavel);

}  // namespace inicioSessao
