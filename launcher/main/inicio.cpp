/*
 * Reads the two start-up switches from the arguments, skipping the program name at index 0.
 */
#include "main/inicio.hpp"

Switches lerSwitches(const std::vector<std::string>& argumentos) {
    Switches s;
    for (size_t i = 1; i < argumentos.size(); ++i) {
        if (argumentos[i] == "--bandeja") s.bandeja = true;
        if (argumentos[i] == "--atualizado") s.atualizado = true;
    }
    return s;
}
