#pragma once
// Worker threads sized to the load: a few wait at all times, more start when
// every worker is busy (up to a maximum; past it, work waits in line), and
// the extra ones end after a quiet while.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class Trabalhadores {
public:
    Trabalhadores(int minimo, int maximo, int64_t ociosoMs = 30'000);
    ~Trabalhadores();
    Trabalhadores(const Trabalhadores&) = delete;
    Trabalhadores& operator=(const Trabalhadores&) = delete;

    void enviar(std::function<void()> tarefa);
    // Runs what is already in line, then waits for every worker to end.
    void parar();
    int vivos() const;

private:
    void trabalhar();
    void iniciarUm();  // with `trava_` held

    const int minimo_, maximo_;
    const int64_t ociosoMs_;
    mutable std::mutex trava_;
    std::condition_variable temTarefa_, terminou_;
    std::deque<std::function<void()>> fila_;
    int vivos_ = 0, livres_ = 0;
    bool parando_ = false;
};
