#pragma once
// Opening a program the way Explorer does on a double click: ShellExecuteExW
// with the "open" verb, so Windows shows its elevation prompt when the
// program's manifest asks for administrator rights.
#include "plataforma/processo.hpp"

namespace win32 {

class AbridorWin32 : public AbridorProgramas {
public:
    // `dono` is the window that owns any prompt the shell shows (the main
    // window); it may be null.
    explicit AbridorWin32(void* dono = nullptr) : dono_(dono) {}
    void definirDono(void* dono) { dono_ = dono; }

    // Errors: errCancelado when the player declines the elevation prompt,
    // otherwise the system's text for the shell's error code.
    Resultado<std::unique_ptr<Processo>> abrirComoDuploClique(const std::filesystem::path& arquivo,
                                                              const std::filesystem::path& pasta) override;

private:
    void* dono_;
};

}  // namespace win32
