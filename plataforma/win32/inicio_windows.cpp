/*
 * Sets or removes a value under the current user's Run key so that Windows starts the launcher
 * with --bandeja at sign-in. With an exe, the value holds the quoted path; without one, the value
 * is deleted.
 */
#include "plataforma/win32/inicio_windows.hpp"

#include <windows.h>

#include "plataforma/win32/erro_sistema.hpp"

namespace win32 {

// Quotes keep a path containing spaces as one program name.
std::wstring linhaRun(const std::filesystem::path& exe) { return L"\"" + exe.wstring() + L"\" --bandeja"; }

Status definirInicioComWindows(const std::filesystem::path* exe, const wchar_t* nomeValor) {
    HKEY chave = nullptr;
    LSTATUS r = RegOpenKeyExW(HKEY_CURRENT_USER, chaveRun, 0, KEY_SET_VALUE, &chave);
    if (r != ERROR_SUCCESS) return Erro::simples(textoDoSistema(DWORD(r)));
    if (exe) {
        std::wstring dados = linhaRun(*exe);
        // The size is in bytes and includes the terminating null, as REG_SZ expects.
        r = RegSetValueExW(chave, nomeValor, 0, REG_SZ, reinterpret_cast<const BYTE*>(dados.c_str()),
                           DWORD((dados.size() + 1) * sizeof(wchar_t)));
    } else {
        r = RegDeleteValueW(chave, nomeValor);
        // Removing a value that is not there counts as success, so turning the option off twice is
        // not an error.
        if (r == ERROR_FILE_NOT_FOUND) r = ERROR_SUCCESS;
    }
    RegCloseKey(chave);
    if (r != ERROR_SUCCESS) return Erro::simples(textoDoSistema(DWORD(r)));
    return {};
}

}  // namespace win32
