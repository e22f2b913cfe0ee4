/*
 * Wraps CryptProtectData and CryptUnprotectData for byte strings. blocoDe points a DATA_BLOB at
 * the caller's bytes without copying, and the system allocates the output block. copiarELiberar
 * copies that block into a std::string, zeroes it and frees it. No extra entropy or prompt is
 * passed.
 */
#include "plataforma/win32/dpapi.hpp"

#include <windows.h>
#include <dpapi.h>

#include "plataforma/win32/erro_sistema.hpp"

namespace win32 {

namespace {

// Copies the system's output block and releases it at once.
std::string copiarELiberar(DATA_BLOB& saida) {
    std::string s(reinterpret_cast<const char*>(saida.pbData), saida.cbData);
    SecureZeroMemory(saida.pbData, saida.cbData);
    LocalFree(saida.pbData);
    return s;
}

DATA_BLOB blocoDe(std::string_view s) {
    // DATA_BLOB takes a non-const pointer, hence the const_cast. The string viewed must outlive
    // the call.
    return DATA_BLOB{DWORD(s.size()), reinterpret_cast<BYTE*>(const_cast<char*>(s.data()))};
}

}  // namespace

Resultado<std::string> protegerDPAPI(std::string_view claro) {
    DATA_BLOB entrada = blocoDe(claro), saida{};
    if (!CryptProtectData(&entrada, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida))
        return ultimoErro("CryptProtectData: ");
    return copiarELiberar(saida);
}

Resultado<std::string> abrirDPAPI(std::string_view bloco) {
    DATA_BLOB entrada = blocoDe(bloco), saida{};
    if (!CryptUnprotectData(&entrada, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida))
        return ultimoErro("CryptUnprotectData: ");
    return copiarELiberar(saida);
}

}  // namespace win32
