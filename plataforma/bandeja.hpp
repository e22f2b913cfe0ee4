#pragma once
// The notification-area icon with its menu and desktop notifications.
#include <functional>
#include <string>
#include <string_view>

// What background tasks use to raise a notification. Safe from any thread:
// the work is handed to the UI thread and the call returns at once.
class Baloes {
public:
    virtual ~Baloes() = default;
    virtual void balao(const std::string& titulo, const std::string& texto) = 0;
};

// The player's choices on the icon, each run on the UI thread.
struct AcoesBandeja {
    std::function<void()> ativar;        // click or double click on the icon
    std::function<void()> abrir;         // menu "Abrir o launcher"
    std::function<void()> jogar;         // menu "Jogar"
    std::function<void()> sair;          // menu "Sair"
    std::function<void()> balaoClicado;  // a click on one of our notifications
};

// The toolkit's icon (UI thread only).
class IconeBandeja {
public:
    virtual ~IconeBandeja() = default;
    // Puts the icon in the notification area. `png` may be empty (no icon image);
    // the icon comes back by itself whenever the desktop's tray host restarts.
    virtual void mostrar(std::string_view png, const std::string& dica, AcoesBandeja acoes) = 0;
    virtual void remover() = 0;
    // Shows a notification; title and text are already cut to size and hold no NUL.
    virtual void notificar(const std::string& titulo, const std::string& texto) = 0;
};
