#pragma once
// Process and desktop-session facilities the core needs from the OS.
#include <filesystem>
#include <string>

#include "comum/resultado.hpp"

class Sistema {
public:
    virtual ~Sistema() = default;
    // The user's folder for application settings (XDG config home on Linux,
    // roaming AppData on Windows); empty when the session defines none.
    virtual std::filesystem::path pastaAplicacoes() = 0;
    virtual std::filesystem::path pastaTemporaria() = 0;
    // Full path of the running program with links resolved.
    virtual Resultado<std::filesystem::path> executavel() = 0;
    // Registers (true) or removes (false) the launcher's start with the desktop session.
    virtual Status iniciarComSessao(bool ligar) = 0;
};
