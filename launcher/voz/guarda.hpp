#pragma once
// Background tasks may outlive the window and the settings they were started
// with (the process ends without waiting for them). Every touch of those goes
// through a `Guarda`: after `encerrar` (at shutdown) the work is skipped, and
// `encerrar` waits for any touch already in progress.
#include <mutex>

namespace voz {

class Guarda {
public:
    // Runs `f` unless the guard was closed; true when it ran.
    template <class F>
    bool executar(F&& f) {
        std::lock_guard l(m_);
        if (encerrada_) return false;
        f();
        return true;
    }

    void encerrar() {
        std::lock_guard l(m_);
        encerrada_ = true;
    }

private:
    std::mutex m_;
    bool encerrada_ = false;
};

}  // namespace voz
