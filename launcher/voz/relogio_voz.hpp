#pragma once
// The voice clock: asks the page to run its voice tick every 1.5 s for the
// life of the process. A tick that falls behind is skipped, not made up.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace voz {

inline constexpr std::chrono::milliseconds periodoRelogio{1500};

// Time for the clock, so tests can run it without waiting.
class Relogio {
public:
    using Instante = std::chrono::steady_clock::time_point;
    virtual ~Relogio() = default;
    virtual Instante agora() = 0;
    // Sleeps until `quando`; false when a stop was asked for meanwhile.
    virtual bool dormirAte(Instante quando, std::stop_token parar) = 0;
};

// Real time, woken at once by a stop request.
class RelogioReal : public Relogio {
public:
    Instante agora() override { return std::chrono::steady_clock::now(); }
    bool dormirAte(Instante quando, std::stop_token parar) override;

private:
    std::mutex m_;
    std::condition_variable_any cv_;
};

// Runs `tick` every `periodo` on the calling thread until `parar` is requested.
// Ticks stay on the grid of the start time; those missed while `tick` or the
// machine was slow are dropped.
void rodarRelogio(Relogio& relogio, std::chrono::milliseconds periodo, const std::function<void()>& tick,
                  std::stop_token parar);

// The clock as a background task: each tick hands `enviar` the page's tick call.
std::jthread iniciarRelogioVoz(Relogio& relogio, std::function<void(std::string)> enviar);

}  // namespace voz
