#pragma once
// Worker threads sized to the load. A fixed number stay ready to run; a
// worker that waits on something slow (a client that reads its reply slowly,
// a password hash) says so, and another starts in its place while work is
// waiting, up to a maximum. Past it, work waits in line. Extra workers end
// as soon as enough are runnable again, so a CPU-bound load never runs on
// more threads than it can use.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class Trabalhadores {
public:
    // `prontos` workers ready to run (0: four per core); at most `maximo` in all.
    Trabalhadores(int prontos, int maximo, int64_t ociosoMs = 30'000);
    ~Trabalhadores();
    Trabalhadores(const Trabalhadores&) = delete;
    Trabalhadores& operator=(const Trabalhadores&) = delete;

    void enviar(std::function<void()> tarefa);
    // Runs what is already in line, then waits for every worker to end.
    void parar();
    int vivos() const;

    // Held by a worker (of any pool) while it waits on something slow;
    // outside a worker it does nothing.
    class Espera {
    public:
        Espera();
        ~Espera();
        Espera(const Espera&) = delete;
        Espera& operator=(const Espera&) = delete;

    private:
        Trabalhadores* pool_;
    };

private:
    void trabalhar();
    void iniciarUm();           // with `trava_` held
    bool faltaQuemRode() const;  // with `trava_` held

    const int prontos_, maximo_;
    const int64_t ociosoMs_;
    mutable std::mutex trava_;
    std::condition_variable temTarefa_, terminou_;
    std::deque<std::function<void()>> fila_;
    int vivos_ = 0, livres_ = 0, esperando_ = 0;
    bool parando_ = false;
};
