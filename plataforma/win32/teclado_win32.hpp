#pragma once
// Push-to-talk keys on Windows: low-level keyboard and mouse hooks owned by
// the UI thread. They see every key and the middle and extra mouse buttons
// whichever program has the focus, and swallow nothing.
#include <optional>
#include <string>

#include "plataforma/teclado.hpp"

namespace win32 {

// The key code of one hook event, or nothing for events that make none
// (mouse moves, the wheel, left and right buttons, other messages).
struct EventoTecla {
    std::string codigo;
    bool desceu;
};
std::optional<EventoTecla> eventoTeclado(unsigned mensagem, unsigned long vk);
std::optional<EventoTecla> eventoMouse(unsigned mensagem, unsigned long mouseData);

// The system's name of a virtual-key code (GetKeyNameTextW of its scan code,
// with the extended-key flag for the keys that carry it), upper case; empty
// when the keyboard layout has none.
std::string nomeTeclaSistema(int vk);

class TecladoWin32 : public Teclado {
public:
    ~TecladoWin32() override;
    // Installs both hooks on the calling (UI) thread. One watcher per process.
    Status iniciar(Evento aoEvento) override;
    std::optional<std::string> nomeSistema(int vk) const override;
};

}  // namespace win32
