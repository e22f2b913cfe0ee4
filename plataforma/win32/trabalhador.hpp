#pragma once
// Blocking calls on a thread of their own, so that the thread that asked can
// stop waiting for them. WinHTTP's synchronous calls are woken by closing
// their handle on Windows, but not under every implementation (Wine keeps a
// blocked receive waiting until the connection ends or its timeout passes);
// the caller must be able to leave at once either way.
#include <windows.h>

#include <functional>
#include <memory>
#include <thread>

namespace win32 {

class Trabalhador {
public:
    Trabalhador();
    // Ends the idle thread; one still running an abandoned job is left to end
    // on its own when the job returns.
    ~Trabalhador();
    Trabalhador(const Trabalhador&) = delete;
    Trabalhador& operator=(const Trabalhador&) = delete;

    // Runs `tarefa` on the thread and waits until it is done (true) or `fim`
    // is signalled first (false). A job left running must own, through shared
    // pointers, everything it touches: it may outlive its caller. After a
    // false nothing else runs here.
    [[nodiscard]] bool executar(std::function<void()> tarefa, HANDLE fim);

private:
    struct Estado;
    std::shared_ptr<Estado> e_;
    std::thread thread_;
};

}  // namespace win32
