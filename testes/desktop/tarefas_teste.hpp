#pragma once
// A task set a test can wait for, and start again after waiting.
#include <memory>

#include "base/tarefas.hpp"

struct TarefasTeste {
    std::unique_ptr<Tarefas> conjunto = std::make_unique<Tarefas>();
    size_t iniciadas = 0;

    IniciarTarefa iniciar() {
        return [this](Tarefas::Trabalho t) {
            ++iniciadas;
            return conjunto->iniciar(std::move(t));
        };
    }
    // Waits for every task started so far (none is stopped).
    void juntar() {
        conjunto->juntar();
    }
    // Stops every task, then waits for them.
    void parar() {
        conjunto->parar();
        conjunto->juntar();
    }
};
