#pragma once
// Process and session facilities on Windows.
#include "plataforma/sistema.hpp"

namespace win32 {

class SistemaWin32 : public Sistema {
public:
    // The roaming application-data folder (%AppData%), empty when the
    // session has none.
    std::filesystem::path pastaAplicacoes() override;
    std::filesystem::path pastaTemporaria() override;
    // The module's path with symbolic links and junctions resolved; the
    // unresolved path when resolving fails.
    Resultado<std::filesystem::path> executavel() override;
    // The "QuorvintelLauncher" value of the user's Run key.
    Status iniciarComSessao(bool ligar) override;
};

// The running program's path as the system reports it, links not resolved.
Resultado<std::filesystem::path> caminhoDoModulo();

}  // namespace win32
