#pragma once
// Process and session facilities on Linux.
#include "plataforma/sistema.hpp"

class SistemaPosix : public Sistema {
public:
    // $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config,
    // else empty.
    std::filesystem::path pastaAplicacoes() override;
    // $TMPDIR, else "/tmp".
    std::filesystem::path pastaTemporaria() override;
    // /proc/self/exe: the kernel gives it with links already resolved.
    Resultado<std::filesystem::path> executavel() override;
    Status iniciarComSessao(bool ligar) override;
};
