#pragma once
// The fake web-view host, also keeping one ordered log of what happened to
// the window and the page.
#include <string>
#include <vector>

#include "plataforma/teste/host_falso.hpp"

struct HostRegistro : HostFalso {
    std::vector<std::string> eventos;

    void esconder() override {
        HostFalso::esconder();
        eventos.push_back("esconder");
    }
    void mostrar() override {
        HostFalso::mostrar();
        eventos.push_back("mostrar");
    }
    void avaliar(const std::string& script) override {
        HostFalso::avaliar(script);
        eventos.push_back(script);
    }
    void fechar() override {
        HostFalso::fechar();
        eventos.push_back("fechar");
    }
};
