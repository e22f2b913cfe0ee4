#pragma once
// The browser switches handed to the embedded Chromium.
#include <string>

namespace qt {

// Switches appended for tests: nothing in the shipped launcher; the test
// executable reads them from QUORVINTEL_SWITCHES_EXTRAS (a DevTools port,
// "--use-fake-device-for-media-stream" on machines without audio devices).
// Each executable links one of the two definitions.
std::string switchesExtras();

// Switches that keep the embedded browser's log out of the terminal.
inline constexpr const char* switchesSilencio = "--disable-logging --log-level=3";

// `base` plus " --no-sandbox" when running as root (Chromium's sandbox
// cannot start as root, and only then is it turned off), plus `extras`.
std::string switchesChromium(const std::string& base, bool root, const std::string& extras);

// Sets QTWEBENGINE_CHROMIUM_FLAGS for this process. Must run before the
// application object exists.
void aplicarSwitches(const std::string& base);

}  // namespace qt
