#pragma once
// The process entry: start-up, the UI loop and shutdown.
#include <string>
#include <vector>

class Desktop;
class Sistema;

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

// Runs the launcher until it quits. A refused start or a missing web view
// returns 0; a launcher that ran ends the process itself, with code 0,
// without waiting for its background tasks.
int rodarLauncher(const std::vector<std::string>& argumentos, Desktop& desktop, Sistema& sistema);
