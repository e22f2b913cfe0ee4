#include "plataforma/qt/instancia_unica.hpp"

namespace qt {

// Every start goes on until the session lock is in place.
bool unicaInstancia(DesktopQt&, bool) { return true; }

}  // namespace qt
