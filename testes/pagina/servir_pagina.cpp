// Serves the launcher page from the real page server for the page tests:
// prints the page's address on one line, then serves until stdin closes.
#include <iostream>
#include <string>

#include "main/servidor_pagina.hpp"

int main() {
    ServidorPagina servidor;
    auto endereco = servidor.iniciar();
    if (!endereco) {
        std::cerr << endereco.erro().texto() << "\n";
        return 1;
    }
    std::cout << *endereco << std::endl;
    std::string linha;
    while (std::getline(std::cin, linha)) {
    }
    return 0;
}
