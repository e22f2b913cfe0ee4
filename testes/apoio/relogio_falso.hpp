#pragma once
// A clock that only moves when told: each sleep advances it and is recorded,
// and each reading may advance it by a fixed step.
#include <mutex>
#include <vector>

#include "base/relogio.hpp"

class RelogioFalso : public Relogio {
public:
    Instante agora() override {
        std::lock_guard l(m_);
        auto t = atual_;
        atual_ += passoPorLeitura;
        return t;
    }
    bool dormir(std::chrono::milliseconds d, std::stop_token parar) override {
        std::lock_guard l(m_);
        sonos.push_back(d);
        atual_ += d;
        return !parar.stop_requested();
    }
    std::chrono::milliseconds passoPorLeitura{0};
    std::vector<std::chrono::milliseconds> sonos;

private:
    std::mutex m_;
    Instante atual_{};
};
