#include "base/tarefas.hpp"

#include <system_error>
#include <vector>

Tarefas::~Tarefas() {
    parar();
    juntar();
}

bool Tarefas::iniciar(Trabalho trabalho) {
    std::lock_guard l(m_);
    if (fonte_.stop_requested()) return false;
    colherTerminadas();
    auto terminou = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread t([trabalho = std::move(trabalho), terminou, token = fonte_.get_token()] {
            try {
                trabalho(token);
            } catch (...) {
                // A task that failed unexpectedly (out of memory) just ends.
            }
            terminou->store(true);
        });
        tarefas_.push_back({std::move(t), std::move(terminou)});
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Tarefas::parar() { fonte_.request_stop(); }

void Tarefas::juntar() {
    // Joined outside the lock: a task that ends by starting another one (or
    // by asking how many run) must not wait on the joiner.
    for (;;) {
        std::list<Tarefa> lote;
        {
            std::lock_guard l(m_);
            lote.swap(tarefas_);
        }
        if (lote.empty()) return;
        for (auto& t : lote) t.thread.join();
    }
}

size_t Tarefas::quantas() {
    std::lock_guard l(m_);
    return tarefas_.size();
}

// A launcher that runs for days starts thousands of short tasks (one per
// status query or voice call): finished ones are joined as new ones start,
// so their threads never pile up.
void Tarefas::colherTerminadas() {
    for (auto it = tarefas_.begin(); it != tarefas_.end();) {
        if (it->terminou->load()) {
            it->thread.join();
            it = tarefas_.erase(it);
        } else {
            ++it;
        }
    }
}
