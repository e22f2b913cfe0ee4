#pragma once
// A task starter whose tasks a test can wait for.
#include <thread>
#include <vector>

#include "main/tarefa.hpp"

struct TarefasTeste {
    std::vector<std::thread> threads;

    IniciarTarefa iniciar() {
        return [this](std::function<void()> t) { threads.emplace_back(std::move(t)); };
    }
    void juntar() {
        for (auto& t : threads)
            if (t.joinable()) t.join();
        threads.clear();
    }
    ~TarefasTeste() { juntar(); }
};
