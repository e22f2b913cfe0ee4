#pragma once
// Time for the tasks' waits and throttles; tests hand in their own clock.
// Every sleep takes the task's stop token and ends early when a stop is
// asked for, so no task keeps a quitting launcher waiting.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

class Relogio {
public:
    using Instante = std::chrono::steady_clock::time_point;
    virtual ~Relogio() = default;
    virtual Instante agora() = 0;
    // Sleeps for `duracao`; false when `parar` was requested (then at once).
    virtual bool dormir(std::chrono::milliseconds duracao, std::stop_token parar) = 0;
};

class RelogioReal : public Relogio {
public:
    Instante agora() override { return std::chrono::steady_clock::now(); }
    bool dormir(std::chrono::milliseconds duracao, std::stop_token parar) override {
        std::unique_lock l(m_);
        cv_.wait_for(l, parar, duracao, [] { return false; });
        return !parar.stop_requested();
    }

private:
    std::mutex m_;
    std::condition_variable_any cv_;
};
