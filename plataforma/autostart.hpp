#pragma once
// Starting the launcher with the desktop session, hidden in the tray: an XDG
// autostart entry "autostart/QuorvintelLauncher.desktop" in the user's
// settings folder.
#include <filesystem>
#include <string>

#include "comum/resultado.hpp"

namespace autostart {

// Writes (`ligar`) or removes the entry; both are idempotent. The executable's
// path is only needed to switch on. Errors carry the system's own text.
Status definir(const std::filesystem::path& pastaConfig, const Resultado<std::filesystem::path>& executavel,
               bool ligar);

// The entry's Exec value: the quoted path and " --bandeja", escaped so that no
// character of the path can change the command.
std::string linhaExec(const std::filesystem::path& executavel);

}  // namespace autostart
