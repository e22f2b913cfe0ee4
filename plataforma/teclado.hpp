#pragma once
// System-wide key and button watching for push-to-talk. The watcher sees
// presses in every application (the game included) and swallows nothing.
#include <functional>
#include <optional>
#include <string>

#include "comum/resultado.hpp"

class Teclado {
public:
    // A key code ("VK65", "MOUSE4") and whether it went down (true) or up.
    using Evento = std::function<void(const std::string& codigo, bool desceu)>;

    virtual ~Teclado() = default;
    // Starts watching. Events arrive on the UI thread, from its main loop,
    // until the watcher is destroyed. Fails when the desktop session gives no
    // way to see other applications' input (for example Wayland without X11).
    virtual Status iniciar(Evento aoEvento) = 0;

    // The name the system gives a virtual-key code, in the player's language
    // and keyboard layout and in upper case; nothing when it has none, and
    // then the launcher's own table names the key.
    virtual std::optional<std::string> nomeSistema(int /*vk*/) const { return std::nullopt; }
};
