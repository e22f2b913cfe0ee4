#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "voz/relogio_voz.hpp"

namespace {

using namespace std::chrono_literals;

// Time that jumps straight to each wake-up; stops after a number of sleeps.
struct RelogioFalso : Relogio {
    Instante t{};
    std::vector<Instante> despertares;
    int sonosRestantes = 0;

    Instante agora() override { return t; }
    bool dormir(std::chrono::milliseconds d, std::stop_token) override {
        if (sonosRestantes-- <= 0) return false;
        t += d;
        despertares.push_back(t);
        return true;
    }
};

std::vector<std::chrono::milliseconds> relativos(const std::vector<Relogio::Instante>& v) {
    std::vector<std::chrono::milliseconds> s;
    for (auto x : v) s.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(x - Relogio::Instante{}));
    return s;
}

TEST(RelogioVoz, BateACada1500ms) {
    RelogioFalso r;
    r.sonosRestantes = 3;
    std::vector<Relogio::Instante> ticks;
    voz::rodarRelogio(r, voz::periodoRelogio, [&] { ticks.push_back(r.t); }, {});
    EXPECT_EQ(relativos(ticks), (std::vector<std::chrono::milliseconds>{1500ms, 3000ms, 4500ms}));
}

TEST(RelogioVoz, BatidasAtrasadasNaoSaoRepostas) {
    RelogioFalso r;
    r.sonosRestantes = 3;
    std::vector<Relogio::Instante> ticks;
    voz::rodarRelogio(r, voz::periodoRelogio, [&] {
        ticks.push_back(r.t);
        if (ticks.size() == 1) r.t += 5s;  // the first tick stalls for five seconds
    }, {});
    // After the stall at 1.5 s (until 6.5 s) the clock goes on at 7.5 s, not 3, 4.5 and 6.
    EXPECT_EQ(relativos(ticks), (std::vector<std::chrono::milliseconds>{1500ms, 7500ms, 9000ms}));
}

TEST(RelogioVoz, EnviaOTextoDoTickEParaAoPedido) {
    RelogioReal real;
    std::mutex m;
    std::vector<std::string> enviados;
    {
        std::jthread tarefa([&](std::stop_token parar) {
            voz::rodarRelogioVoz(real, [&](std::string s) {
                std::lock_guard l(m);
                enviados.push_back(std::move(s));
            }, parar);
        });
        // Destroying the task asks it to stop; it must not wait out its sleep.
    }
    for (const auto& s : enviados) EXPECT_EQ(s, "typeof vozTick === 'function' && vozTick()");
}

}  // namespace
