// quorvintel-servico: the reference service web host and its admin commands.
#include <iostream>

#include "servico/comandos.hpp"

int main(int argc, char** argv) {
    return executarComando(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout, std::cerr);
}
