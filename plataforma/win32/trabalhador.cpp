/*
 * Runs one job at a time on a dedicated thread. executar hands the job over under the lock, then
 * waits on the auto-reset pronto event or on the caller's fim handle. The object and the thread's
 * lambda share ownership of Estado, so a thread still running an abandoned job keeps it alive
 * after the Trabalhador is gone. Once a wait ends through fim, the worker is marked abandoned,
 * executar refuses further jobs, and the destructor detaches the thread instead of joining it.
 */
#include "plataforma/win32/trabalhador.hpp"

#include <condition_variable>
#include <mutex>

namespace win32 {

// Shared by the caller and the thread; the last of them to go frees it.
struct Trabalhador::Estado {
    std::mutex trava;
    std::condition_variable mudou;
    std::function<void()> tarefa;
    bool sair = false, abandonado = false;
    HANDLE pronto = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Estado() {
        if (pronto) CloseHandle(pronto);
    }

    void rodar() {
        for (;;) {
            std::function<void()> t;
            {
                std::unique_lock l(trava);
                // Wakes on a new job or on shutdown. A pending job still runs before shutdown is
                // honoured, because the loop returns only when tarefa is empty.
                mudou.wait(l, [&] { return sair || tarefa; });
                if (!tarefa) return;
                t = std::move(tarefa);
                tarefa = nullptr;
            }
            t();
            SetEvent(pronto);
        }
    }
};

Trabalhador::Trabalhador() : e_(std::make_shared<Estado>()), thread_([e = e_] { e->rodar(); }) {}

Trabalhador::~Trabalhador() {
    bool abandonado;
    {
        std::lock_guard l(e_->trava);
        e_->sair = true;
        abandonado = e_->abandonado;
        e_->mudou.notify_one();
    }
    // Detaching lets the destructor return without blocking on a stuck job. Once the job returns,
    // the thread finds sair set with no tarefa and exits.
    if (abandonado) thread_.detach();
    else thread_.join();
}

bool Trabalhador::executar(std::function<void()> tarefa, HANDLE fim) {
    {
        std::lock_guard l(e_->trava);
        if (e_->abandonado || !e_->pronto) return false;
        e_->tarefa = std::move(tarefa);
        e_->mudou.notify_one();
    }
    HANDLE esperar[2] = {e_->pronto, fim};
    // The finished job wins a tie: its outcome is already there.
    if (WaitForMultipleObjects(fim ? 2 : 1, esperar, FALSE, INFINITE) == WAIT_OBJECT_0) return true;
    std::lock_guard l(e_->trava);
    e_->abandonado = true;
    return false;
}

}  // namespace win32
