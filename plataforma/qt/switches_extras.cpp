// The shipped launcher: no switches from outside.
#include "plataforma/qt/switches_navegador.hpp"

namespace qt {

std::string switchesExtras() { return {}; }

}  // namespace qt
