#include "servico/trabalhadores.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

Trabalhadores::Trabalhadores(int minimo, int maximo, int64_t ociosoMs)
    : minimo_(std::max(1, minimo)), maximo_(std::max(std::max(1, minimo), maximo)), ociosoMs_(ociosoMs) {
    std::lock_guard g(trava_);
    for (int i = 0; i < minimo_; ++i) iniciarUm();
}

Trabalhadores::~Trabalhadores() { parar(); }

void Trabalhadores::iniciarUm() {
    ++vivos_;
    ++livres_;
    // Detached: a worker that retires cannot be joined by anyone waiting on
    // it, so `parar` waits for the count of live workers instead.
    std::thread([this] { trabalhar(); }).detach();
}

void Trabalhadores::enviar(std::function<void()> tarefa) {
    std::lock_guard g(trava_);
    if (parando_) return;
    fila_.push_back(std::move(tarefa));
    if (livres_ < int(fila_.size()) && vivos_ < maximo_) iniciarUm();
    temTarefa_.notify_one();
}

void Trabalhadores::trabalhar() {
    std::unique_lock g(trava_);
    while (true) {
        bool temAlgo = temTarefa_.wait_for(g, std::chrono::milliseconds(ociosoMs_),
                                           [this] { return !fila_.empty() || parando_; });
        if (fila_.empty()) {
            if (parando_ || (!temAlgo && vivos_ > minimo_)) break;
            continue;
        }
        auto tarefa = std::move(fila_.front());
        fila_.pop_front();
        --livres_;
        g.unlock();
        tarefa();
        g.lock();
        ++livres_;
    }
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
