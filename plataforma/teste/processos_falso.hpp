/*
 * Each start is recorded before `erro` is checked, so a start that fails still shows in `inicios`.
 */
#pragma once
// Records every program start instead of starting anything.
#include <optional>
#include <vector>

#include "plataforma/processos.hpp"

class ProcessosFalso : public Processos {
public:
    struct Inicio {
        std::filesystem::path programa;
        std::vector<std::string> argumentos;
    };
    std::vector<Inicio> inicios;
    std::optional<Erro> erro;

    Status iniciarDesacoplado(const std::filesystem::path& programa,
                              const std::vector<std::string>& argumentos) override {
        inicios.push_back({programa, argumentos});
        // A set `erro` fails every later start until the test clears it.
        if (erro) return *erro;
        return {};
    }
};
