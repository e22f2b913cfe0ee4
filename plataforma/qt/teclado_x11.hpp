#pragma once
// Push-to-talk keys on X11: XInput2 raw key and button events selected on the
// root window of a connection of our own. Raw events reach every client that
// asks, whatever window has the focus, and selecting them grabs nothing, so
// the game still gets every key. The connection's socket is watched from the
// UI thread's main loop, so events arrive on the UI thread.
#include <memory>

#include "plataforma/teclado.hpp"

class QSocketNotifier;
struct _XDisplay;

namespace qt {

class TecladoX11 : public Teclado {
public:
    TecladoX11();
    ~TecladoX11() override;

    // Needs an X server with XInput 2.2 (a pure Wayland session has none);
    // the Qt application object must already exist.
    Status iniciar(Evento aoEvento) override;

private:
    void ler();

    _XDisplay* x_ = nullptr;
    int opcodeXi_ = 0;
    Evento evento_;
    std::unique_ptr<QSocketNotifier> aviso_;
};

}  // namespace qt
