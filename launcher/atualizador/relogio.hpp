#pragma once
// Time for the patch run's waits and throttles; tests hand in their own.
#include <chrono>
#include <thread>

class Relogio {
public:
    using Instante = std::chrono::steady_clock::time_point;
    virtual ~Relogio() = default;
    virtual Instante agora() = 0;
    virtual void dormir(std::chrono::milliseconds duracao) = 0;
};

class RelogioReal : public Relogio {
public:
    Instante agora() override { return std::chrono::steady_clock::now(); }
    void dormir(std::chrono::milliseconds duracao) override { std::this_thread::sleep_for(duracao); }
};

inline Relogio& relogioReal() {
    static RelogioReal r;
    return r;
}
