#pragma once
// Push-to-talk key codes: "VK" and a decimal virtual-key code, or "MOUSE3",
// "MOUSE4", "MOUSE5". The codes are the same on every OS.
#include <string>

// The display name of a key code, in upper case ("A", "F5", "MOUSE 4").
std::string nomeTecla(const std::string& codigo);
