#include "plataforma/qt/switches_navegador.hpp"

#include <unistd.h>

#include <cstdlib>

namespace qt {

std::string switchesChromium(const std::string& base, bool root, const std::string& extras) {
    std::string s = base;
    auto juntar = [&s](const std::string& mais) {
        if (mais.empty()) return;
        if (!s.empty()) s += ' ';
        s += mais;
    };
    if (root) juntar("--no-sandbox");
    juntar(extras);
    return s;
}

void aplicarSwitches(const std::string& base) {
    // The launcher keeps no log: the browser's own (GPU fallbacks, network
    // lookups) would otherwise fill the player's terminal.
    std::string s = switchesChromium(base + " " + switchesSilencio, ::geteuid() == 0, switchesExtras());
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", s.c_str(), 1);
    // The remote inspector would be developer tools by another door.
    ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
}

}  // namespace qt
