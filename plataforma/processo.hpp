#pragma once
// Starting a program the way the desktop does on a double click.
#include <filesystem>
#include <memory>
#include <stop_token>

#include "comum/resultado.hpp"

// A started program. Whoever holds it waits for it; the object is released after.
class Processo {
public:
    virtual ~Processo() = default;
    // Blocks until the program ends or `parar` is requested; true when it
    // ended (or cannot be waited for), false when the wait was stopped.
    virtual bool esperar(std::stop_token parar) = 0;
};

class AbridorProgramas {
public:
    virtual ~AbridorProgramas() = default;
    // Starts `arquivo` with no arguments in the folder `pasta`. The error's text
    // is the system's own description of why the start failed.
    virtual Resultado<std::unique_ptr<Processo>> abrirComoDuploClique(const std::filesystem::path& arquivo,
                                                                      const std::filesystem::path& pasta) = 0;
};

// The user declined the rights the program asked for.
inline const Erro errCancelado = Erro::sentinela("The operation was canceled by the user.");

