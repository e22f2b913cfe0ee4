#pragma once
// The one-launcher-per-session rule on Linux.
namespace qt {

class DesktopQt;

// True when this process may go on starting; false when another launcher
// runs and this one must end now.
bool unicaInstancia(DesktopQt& desktop, bool atualizado);

}  // namespace qt
