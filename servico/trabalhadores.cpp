/*
 * Runs the pool its header describes under one mutex. `enviar` queues a task and may start a
 * worker; each worker takes tasks from the front of the queue and runs them with the mutex
 * released. The counts `vivos_`, `livres_` and `esperando_` decide when to start or retire a
 * worker, and `Espera` finds its pool through a thread-local pointer set by each worker.
 */
#include "servico/trabalhadores.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Null on any thread that is not a worker, so an `Espera` there does nothing.
thread_local Trabalhadores* poolDoFio = nullptr;

int prontosPadrao(int pedidos) {
    if (pedidos > 0) return pedidos;
    // On an 8-core machine, 0 gives 32; a negative count is treated the same.
    return 4 * std::max(1, int(std::thread::hardware_concurrency()));
}

}  // namespace

Trabalhadores::Trabalhadores(int prontos, int maximo, int64_t ociosoMs)
    : prontos_(prontosPadrao(prontos)), maximo_(std::max(prontosPadrao(prontos), maximo)), ociosoMs_(ociosoMs) {
    std::lock_guard g(trava_);
    for (int i = 0; i < prontos_; ++i) iniciarUm();
}

Trabalhadores::~Trabalhadores() { parar(); }

void Trabalhadores::iniciarUm() {
    ++vivos_;
    ++livres_;
    // Detached: a worker that retires cannot be joined by anyone waiting on
    // it, so `parar` waits for the count of live workers instead.
    std::thread([this] {
        poolDoFio = this;
        trabalhar();
    }).detach();
}

bool Trabalhadores::faltaQuemRode() const {
    // With `prontos_` 4, four alive and one waiting, only three are runnable, so one more may
    // start if tasks outnumber idle workers.
    return !parando_ && livres_ < int(fila_.size()) && vivos_ - esperando_ < prontos_ && vivos_ < maximo_;
}

void Trabalhadores::enviar(std::function<void()> tarefa) {
    std::lock_guard g(trava_);
    if (parando_) return;
    fila_.push_back(std::move(tarefa));
    if (faltaQuemRode()) iniciarUm();
    temTarefa_.notify_one();
}

void Trabalhadores::trabalhar() {
    std::unique_lock g(trava_);
    while (true) {
        // The timeout only wakes an idle worker to check again; it leaves only if it is surplus.
        temTarefa_.wait_for(g, std::chrono::milliseconds(ociosoMs_), [this] { return !fila_.empty() || parando_; });
        if (fila_.empty() && parando_) break;
        // One started for a worker that was waiting is not needed any more.
        if (vivos_ - esperando_ > prontos_) {
            if (!fila_.empty()) temTarefa_.notify_one();  // the task that woke this one is someone else's
            break;
        }
        if (fila_.empty()) continue;
        auto tarefa = std::move(fila_.front());
        fila_.pop_front();
        --livres_;
        g.unlock();
        tarefa();
        g.lock();
        ++livres_;
    }
    // The decrement undoes the `++livres_` made when this worker started.
    --livres_;
    --vivos_;
    terminou_.notify_all();
}

void Trabalhadores::parar() {
    std::unique_lock g(trava_);
    parando_ = true;
    temTarefa_.notify_all();
    terminou_.wait(g, [this] { return vivos_ == 0; });
}

int Trabalhadores::vivos() const {
    std::lock_guard g(trava_);
    return vivos_;
}

Trabalhadores::Espera::Espera() : pool_(poolDoFio) {
    if (!pool_) return;
    std::lock_guard g(pool_->trava_);
    ++pool_->esperando_;
    if (pool_->faltaQuemRode()) pool_->iniciarUm();
}

Trabalhadores::Espera::~Espera() {
    if (!pool_) return;
    std::lock_guard g(pool_->trava_);
    --pool_->esperando_;
}
