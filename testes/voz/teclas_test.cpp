#include <gtest/gtest.h>

#include "plataforma/teste/teclado_falso.hpp"
#include "voz/teclas.hpp"

namespace {

TEST(NomeTecla, Tabela) {
    struct Caso { const char* codigo; const char* nome; };
    const Caso casos[] = {
        {"VK65", "A"},
        {"VK90", "Z"},
        {"VK48", "0"},
        {"VK27", "ESC"},
        {"VK116", "F5"},
        {"VK135", "F24"},
        {"VK160", "SHIFT ESQUERDO"},
        {"VK161", "SHIFT DIREITO"},
        {"VK162", "CTRL ESQUERDO"},
        {"VK163", "CTRL DIREITO"},
        {"VK164", "ALT ESQUERDO"},
        {"VK165", "ALT DIREITO"},
        {"VK32", "ESPAÇO"},
        {"VK96", "NUM 0"},
        {"VK186", "Ç"},
        {"MOUSE3", "MOUSE 3"},
        {"MOUSE4", "MOUSE 4"},
        {"MOUSE5", "MOUSE 5"},
        {"VK255", "TECLA 255"},
        {"VK0", "TECLA 0"},
        {"65", "A"},            // the prefix is optional
        {"MOUSE6", "MOUSE6"},   // not a code: given back unchanged
        {"VK", "VK"},
        {"VKA", "VKA"},
        {"VK65x", "VK65x"},
        {"VK99999999999", "VK99999999999"},
        {"", ""},
    };
    for (const auto& c : casos) EXPECT_EQ(nomeTecla(c.codigo), c.nome) << "código " << c.codigo;
}

TEST(NomeTecla, SistemaAntesDaTabela) {
    TecladoFalso sistema;
    sistema.nomes = {{65, "A"}, {163, "RIGHT CTRL"}, {255, "OEM"}};
    struct Caso { const char* codigo; const char* nome; };
    const Caso casos[] = {
        {"VK163", "RIGHT CTRL"},
        {"VK255", "OEM"},
        {"65", "A"},
        {"VK27", "ESC"},         // the system has no name: the table's
        {"VK254", "TECLA 254"},  // neither has one
        {"MOUSE4", "MOUSE 4"},   // buttons keep their own names
        {"VKA", "VKA"},
    };
    for (const auto& c : casos) EXPECT_EQ(nomeTecla(c.codigo, &sistema), c.nome) << "código " << c.codigo;
}

}  // namespace
