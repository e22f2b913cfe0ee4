#pragma once
// A small, bounded pool for password hashing. Each hash costs a quarter of a
// second of CPU on purpose; the pool keeps that cost on a few low-priority
// threads with a short line in front of them, so a flood of logins is turned
// away at once instead of taking every worker and every core from the other
// endpoints.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "comum/resultado.hpp"

class PoolSenhas {
public:
    // `threads` hash at once (0: half the cores, at least one); `espera`
    // more may wait in line.
    PoolSenhas(int threads, int espera);
    ~PoolSenhas();
    PoolSenhas(const PoolSenhas&) = delete;
    PoolSenhas& operator=(const PoolSenhas&) = delete;

    // A place in the pool, held from before the login is checked until its
    // hash is done, so a refusal comes before anything is counted.
    class Vaga {
    public:
        Vaga(Vaga&& o) noexcept : pool_(std::exchange(o.pool_, nullptr)) {}
        Vaga& operator=(Vaga&&) = delete;
        ~Vaga();
        // PBKDF2 on one of the pool's threads; waits for the result.
        Resultado<std::string> pbkdf2(std::string_view senha, std::string_view sal, int iteracoes);

    private:
        friend class PoolSenhas;
        explicit Vaga(PoolSenhas* pool) : pool_(pool) {}
        PoolSenhas* pool_;
    };

    // None when the pool and its line are full.
    std::optional<Vaga> reservar();
    // Hashes computed so far.
    long derivados() const { return derivados_; }

private:
    void trabalhar();

    const int capacidade_;
    std::mutex trava_;
    std::condition_variable temTarefa_;
    std::deque<std::function<void()>> fila_;
    int reservadas_ = 0;
    std::atomic<long> derivados_{0};
    bool parando_ = false;
    std::vector<std::thread> threads_;
};
