#pragma once
// X11 keys and buttons as the launcher's key codes. Keys map to Windows
// virtual-key codes so that a saved "VK65" means the same key on every OS.
#include <optional>
#include <string>

namespace qt {

// The virtual-key code of a keysym (as reported at level 0 of its key).
std::optional<int> vkDeKeysym(unsigned long keysym);

// The virtual-key code of a key found only by its place on the keyboard
// (digits and punctuation, which Windows names by position). X keycodes
// here are evdev codes plus 8, as every current X server uses.
std::optional<int> vkDePosicao(unsigned keycode);

// "MOUSE3", "MOUSE4", "MOUSE5" for X buttons 2, 8 and 9. The left and right
// buttons and the wheel (4 to 7) never make a code.
std::optional<std::string> codigoDeBotao(unsigned botao);

}  // namespace qt
