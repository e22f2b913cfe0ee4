#pragma once
// A folder chooser that gives a chosen answer and records its titles.
#include <string>
#include <vector>

#include "plataforma/seletor_pasta.hpp"

class SeletorFalso : public SeletorPasta {
public:
    std::string escolherPasta(const std::string& titulo) override {
        titulos.push_back(titulo);
        return resposta;
    }
    std::string resposta;  // empty: the user cancels
    std::vector<std::string> titulos;
};
