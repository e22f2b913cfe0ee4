// Serves the launcher page from the real page server for the page tests:
// prints the page's address on one line, then serves until stdin closes.
#include <iostream>
#include <string>

#include "voz/servidor_ui.hpp"

int main() {
    auto endereco = servirUI();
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
