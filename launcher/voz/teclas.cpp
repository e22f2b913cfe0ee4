#include "voz/teclas.hpp"

// Placeholder table; the full one comes with push-to-talk.
std::string nomeTecla(const std::string& codigo) {
    if (codigo.rfind("MOUSE", 0) == 0 && codigo.size() == 6) return "MOUSE " + codigo.substr(5);
    return codigo;
}
