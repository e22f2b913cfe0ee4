/*
 * Runs password hashing on the pool's own threads. `reservar` counts a caller against the capacity
 * (threads plus line), the returned Vaga queues a PBKDF2 task and blocks on its future, and its
 * destructor gives the place back. Workers take tasks from one deque under one mutex; the
 * destructor sets the stop flag, wakes every worker and joins them once the line is empty.
 */
#include "servico/pool_senhas.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <future>

#include "servico/cripto.hpp"
#include "servico/trabalhadores.hpp"

namespace {

int threadsPadrao(int pedidas) {
    if (pedidas > 0) return pedidas;
    // With 8 cores this gives 4 threads; with 1 core, or an unknown count of 0, it gives 1.
    return std::max(1, int(std::thread::hardware_concurrency()) / 2);
}

}  // namespace

PoolSenhas::PoolSenhas(int threads, int espera) : capacidade_(threadsPadrao(threads) + std::max(0, espera)) {
    for (int i = 0; i < threadsPadrao(threads); ++i) threads_.emplace_back([this] { trabalhar(); });
}

PoolSenhas::~PoolSenhas() {
    {
        std::lock_guard g(trava_);
        parando_ = true;
    }
    temTarefa_.notify_all();
    for (auto& t : threads_) t.join();
}

std::optional<PoolSenhas::Vaga> PoolSenhas::reservar() {
    std::lock_guard g(trava_);
    if (parando_ || reservadas_ >= capacidade_) return std::nullopt;
    ++reservadas_;
    return Vaga(this);
}

PoolSenhas::Vaga::~Vaga() {
    if (!pool_) return;
    std::lock_guard g(pool_->trava_);
    --pool_->reservadas_;
}

Resultado<std::string> PoolSenhas::Vaga::pbkdf2(std::string_view senha, std::string_view sal, int iteracoes) {
    std::packaged_task<Resultado<std::string>()> tarefa(
        [s = std::string(senha), t = std::string(sal), iteracoes] { return cripto::pbkdf2(s, t, iteracoes); });
    auto futuro = tarefa.get_future();
    {
        std::lock_guard g(pool_->trava_);
        if (pool_->parando_) return Erro::simples("o serviço está parando");
        // Capturing the local task by reference holds because this caller waits on the future
        // below until a worker has run it.
        pool_->fila_.emplace_back([&tarefa] { tarefa(); });
    }
    pool_->temTarefa_.notify_one();
    Trabalhadores::Espera espera;
    auto r = futuro.get();
    ++pool_->derivados_;
    return r;
}

void PoolSenhas::trabalhar() {
    // Lower priority than the threads answering requests: under a flood of
    // logins the cores still serve everything else first.
    ::setpriority(PRIO_PROCESS, ::gettid(), 10);
    std::unique_lock g(trava_);
    while (true) {
        temTarefa_.wait(g, [this] { return !fila_.empty() || parando_; });
        // An empty line here means stopping; tasks already queued still run first.
        if (fila_.empty()) return;
        auto tarefa = std::move(fila_.front());
        fila_.pop_front();
        // Hashing runs unlocked so other threads can queue and take tasks meanwhile.
        g.unlock();
        tarefa();
        g.lock();
    }
}
