#include "plataforma/win32/bibliotecas.hpp"

#include <windows.h>

namespace win32 {

void bibliotecasSoDoSistema() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Also drops the current folder from the older search order, for any
    // code that asks for the default search explicitly.
    SetDllDirectoryW(L"");
}

}  // namespace win32
