#pragma once
// Starting a program detached: CreateProcessW, never waited for.
#include <string>
#include <vector>

#include "plataforma/processos.hpp"

namespace win32 {

// The command line for `programa` and `argumentos`, each quoted where the
// Windows command-line rules need it, so every argument arrives whole.
std::wstring linhaDeComando(const std::filesystem::path& programa, const std::vector<std::string>& argumentos);

class ProcessosWin32 : public Processos {
public:
    Status iniciarDesacoplado(const std::filesystem::path& programa,
                              const std::vector<std::string>& argumentos) override;
};

}  // namespace win32
