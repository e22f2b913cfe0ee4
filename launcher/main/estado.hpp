#pragma once
// Values shared between the UI thread and background tasks, each with its guard.
#include <atomic>
#include <filesystem>
#include <mutex>

#include "comum/fila_despertar.hpp"
#include "config/config.hpp"
#include "voz/guarda.hpp"
#include "voz/tecla_falar.hpp"

struct Estado {
    Config configAtual;               // guarded by travaConfig after start-up
    std::mutex travaConfig;           // never held across a network call
    std::filesystem::path dados;      // the data folder, fixed at start-up
    std::atomic<int> janelaEscondida{0};
    std::atomic<int> patchRodando{0};
    FilaDespertar filaDespertar;
    TeclaFalar teclaFalar;            // push-to-talk key and its two flags (atomics)
    // Closed at shutdown: voice relay tasks still running then touch nothing.
    std::shared_ptr<voz::Guarda> guardaVoz = std::make_shared<voz::Guarda>();

    // A copy of one settings field taken under the lock.
    template <class F>
    auto lerConfig(F campo) {
        std::lock_guard l(travaConfig);
        return campo(configAtual);
    }
};
