#pragma once
// Push-to-talk key codes: "VK" and a decimal virtual-key code ("VK27" is
// Escape, "VK160".."VK165" the left and right Shift, Ctrl and Alt), or
// "MOUSE3", "MOUSE4", "MOUSE5" for the middle and the two extra mouse
// buttons. The codes are the same on every OS, so a settings file moves
// between machines unchanged.
#include <optional>
#include <string>

class Teclado;

// The display name of a key code, in upper case ("A", "ESC", "F5",
// "SHIFT ESQUERDO", "MOUSE 4"); "TECLA 255" for a virtual-key code without a
// name; the code itself when it is not a key code at all. A key the system's
// watcher can name gets the system's name; the table below covers the rest.
std::string nomeTecla(const std::string& codigo, const Teclado* sistema = nullptr);

// The name of one virtual-key code, when the table knows it.
std::optional<std::string> nomeVirtual(int vk);
