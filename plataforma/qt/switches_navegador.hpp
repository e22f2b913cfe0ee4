#pragma once
// The browser switches handed to the embedded Chromium.
#include <string>

namespace qt {

// Name of an optional environment value whose text is appended to the
// switches; the GUI tests use it for "--use-fake-device-for-media-stream"
// since the test machines have no audio device.
inline constexpr const char* varSwitchesExtras = "QUORVINTEL_SWITCHES_EXTRAS";

// Switches that keep the embedded browser's log out of the terminal.
inline constexpr const char* switchesSilencio = "--disable-logging --log-level=3";

// `base` plus " --no-sandbox" when running as root (Chromium's sandbox
// cannot start as root, and only then is it turned off), plus `extras`.
std::string switchesChromium(const std::string& base, bool root, const std::string& extras);

// Sets QTWEBENGINE_CHROMIUM_FLAGS for this process. Must run before the
// application object exists.
void aplicarSwitches(const std::string& base);

}  // namespace qt
