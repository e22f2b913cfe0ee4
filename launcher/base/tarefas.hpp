#pragma once
// Every background task of a running launcher: the patch run, status queries,
// login and logout, the notice watcher, voice relay calls, the voice clock,
// game waiters and the old-launcher clean-up. Each runs on a thread of its
// own and gets the set's stop token. `parar` asks all of them to stop: their
// sleeps and HTTP transfers watch that token, so each ends promptly, and
// `juntar` then waits for every one.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

class Tarefas {
public:
    using Trabalho = std::function<void(std::stop_token)>;

    Tarefas() = default;
    Tarefas(const Tarefas&) = delete;
    Tarefas& operator=(const Tarefas&) = delete;
    // Stops and joins whatever still runs.
    ~Tarefas();

    // Starts `trabalho` on a thread of its own. False when the set is
    // stopping or no thread could be started: then nothing runs.
    bool iniciar(Trabalho trabalho);
    // Asks every task, running or not yet started, to stop. Never waits.
    void parar();
    // Waits for every task to end. Call after `parar`, or tasks may run on.
    void juntar();

    std::stop_token token() const { return fonte_.get_token(); }
    // Tasks started and not yet joined, finished ones included.
    size_t quantas();

private:
    struct Tarefa {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> terminou;
    };
    void colherTerminadas();  // with m_ held

    std::mutex m_;
    std::stop_source fonte_;
    std::list<Tarefa> tarefas_;
};

// How a component starts its background work: the launcher hands in its task
// set; tests may run the work inline or on threads they join themselves.
using IniciarTarefa = std::function<bool(Tarefas::Trabalho)>;

inline IniciarTarefa iniciarEm(Tarefas& tarefas) {
    return [&tarefas](Tarefas::Trabalho t) { return tarefas.iniciar(std::move(t)); };
}
