#pragma once
// Starting other programs.
#include <filesystem>
#include <string>
#include <vector>

#include "comum/resultado.hpp"

class Processos {
public:
    virtual ~Processos() = default;
    // Starts `programa` with `argumentos` (after the program's own name), with
    // this process's environment and current folder, and never waits for it.
    // Fails when the program cannot be started at all.
    virtual Status iniciarDesacoplado(const std::filesystem::path& programa,
                                      const std::vector<std::string>& argumentos) = 0;
};

