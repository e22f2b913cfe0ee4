#pragma once
// A wake-up queue with room for one signal. Senders never wait; a second
// signal while one is pending is dropped.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

class FilaDespertar {
public:
    void sinalizar() {
        {
            std::lock_guard l(m_);
            pendente_ = true;
        }
        cv_.notify_all();
    }

    // Waits for a signal, the timeout or a stop request; true when a signal was taken.
    bool esperar(std::chrono::steady_clock::duration limite, std::stop_token parar = {}) {
        std::unique_lock l(m_);
        bool veio = cv_.wait_for(l, parar, limite, [&] { return pendente_; });
        pendente_ = false;
        return veio;
    }

    // Takes a pending signal without waiting.
    bool tentarTirar() {
        std::lock_guard l(m_);
        bool veio = pendente_;
        pendente_ = false;
        return veio;
    }

private:
    std::mutex m_;
    std::condition_variable_any cv_;
    bool pendente_ = false;
};
