#pragma once
// Values shared between the UI thread and background tasks, each with its guard.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "base/fila_despertar.hpp"
#include "config/config.hpp"

struct Estado {
    Config configAtual;               // guarded by travaConfig after start-up
    std::mutex travaConfig;           // never held across a network call
    std::filesystem::path dados;      // the data folder, fixed at start-up
    std::atomic<int> janelaEscondida{0};
    std::atomic<int> patchRodando{0};
    FilaDespertar filaDespertar;
    // Farm row id -> farming, as the last good notice poll saw it; none after
    // start, login and forgetting the account. Guarded by travaConfig.
    std::optional<std::map<int64_t, bool>> fazendaAnterior;

    // A copy of one settings field taken under the lock.
    template <class F>
    auto lerConfig(F campo) {
        std::lock_guard l(travaConfig);
        return campo(configAtual);
    }
};
