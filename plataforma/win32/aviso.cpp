/*
 * Converts the UTF-8 text with `largo` so MessageBoxW can show it.
 */
#include "plataforma/win32/aviso.hpp"

#include <windows.h>

#include "plataforma/win32/texto.hpp"

namespace win32 {

void aviso(const std::string& texto) {
    MessageBoxW(nullptr, largo(texto).c_str(), L"Quorvintel", MB_OK | MB_ICONWARNING);
}

}  // namespace win32
