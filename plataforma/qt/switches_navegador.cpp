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
    std::string s = switchesChromium(base, ::geteuid() == 0, switchesExtras());
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", s.c_str(), 1);
    // The remote inspector would be developer tools by another door.
    ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
}

}  // namespace qt
