// The test executable: switches from QUORVINTEL_SWITCHES_EXTRAS.
#include <cstdlib>

#include "plataforma/qt/switches_navegador.hpp"

namespace qt {

std::string switchesExtras() {
    const char* extras = std::getenv("QUORVINTEL_SWITCHES_EXTRAS");
    return extras ? extras : "";
}

}  // namespace qt
