#pragma once
// Push-to-talk and key capture: the three values the key watcher reads on
// every event (the current key, the key-held flag and the capture flag),
// and the decision of what each event tells the page.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "comum/resultado.hpp"

class Teclado;

class TeclaFalar {
public:
    // Hands a page call to the UI thread's queue; never evaluates at once.
    using Enviar = std::function<void(std::string script)>;

    TeclaFalar() = default;
    explicit TeclaFalar(Enviar enviar) : enviar_(std::move(enviar)) {}
    // Where page calls go; set once at start-up, before the watcher starts.
    void conectar(Enviar enviar) { enviar_ = std::move(enviar); }

    // The key push-to-talk reacts to from now on; the held flag is kept.
    void definirTecla(const std::string& codigo);
    std::string tecla() const;

    // The next press of any key or of the middle or extra buttons is a key
    // choice instead of push-to-talk. With no key watcher the choice is
    // cancelled at once, so the page never waits for a press that cannot come.
    void capturar();

    // One key or button went down or up somewhere on the desktop.
    void eventoTecla(const std::string& codigo, bool desceu);

    // Starts the watcher; while it is not running push-to-talk is off.
    Status ligar(Teclado* teclado);
    bool disponivel() const { return disponivel_; }

    // The display name of a key code, from the watcher's system when it can.
    std::string nome(const std::string& codigo) const;

    bool segurando() const { return segurando_; }
    bool capturando() const { return capturando_; }

private:
    void mandar(std::string script);

    Enviar enviar_;
    // Set once by `ligar`, before the watcher's first event.
    const Teclado* teclado_ = nullptr;
    std::atomic<std::shared_ptr<const std::string>> tecla_{std::make_shared<const std::string>("MOUSE4")};
    std::atomic<bool> segurando_{false};
    std::atomic<bool> capturando_{false};
    std::atomic<bool> disponivel_{false};
};

namespace voz {
// Evaluated with each voice tick while push-to-talk cannot run, so that the
// voice panel can say so (it survives page reloads, unlike a one-off call).
inline constexpr const char* scriptSemTecla = "typeof vozSemTecla === 'function' && vozSemTecla()";
}  // namespace voz
