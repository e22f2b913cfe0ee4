#pragma once
// What start-up reads from the command line, and the fixed texts it uses.
#include <string>
#include <vector>

struct Switches {
    bool bandeja = false;     // start hidden in the tray
    bool atualizado = false;  // started by the self-update
};

// Only exact matches count; every other argument is ignored.
Switches lerSwitches(const std::vector<std::string>& argumentos);

// The browser switches the web view always gets.
inline constexpr const char* switchesNavegador =
    "--use-fake-ui-for-media-stream --autoplay-policy=no-user-gesture-required "
    "--disable-background-timer-throttling --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows --disable-features=WebRtcHideLocalIpsWithMdns";

// The warning shown when no web view can be created names the web view of
// this system: `TextosSistema::semNavegador` (plataforma/textos.hpp).
