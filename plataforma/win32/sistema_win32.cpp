#include "plataforma/win32/sistema_win32.hpp"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "plataforma/win32/erro_sistema.hpp"
#include "plataforma/win32/inicio_windows.hpp"

namespace win32 {

namespace {

// Removes the "\\?\" (or "\\?\UNC\") that GetFinalPathNameByHandleW puts
// before the path, so the result reads like any other path.
std::wstring semPrefixoLongo(std::wstring p) {
    if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + p.substr(8);
    if (p.rfind(L"\\\\?\\", 0) == 0) return p.substr(4);
    return p;
}

std::filesystem::path resolvido(const std::filesystem::path& p) {
    HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return p;
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
    if (n >= final.size()) {
        final.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= final.size()) return p;
    final.resize(n);
    return semPrefixoLongo(std::move(final));
}

}  // namespace

Resultado<std::filesystem::path> caminhoDoModulo() {
    std::wstring p(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, p.data(), DWORD(p.size()));
        if (n == 0) return ultimoErro("GetModuleFileNameW: ");
        if (n < p.size()) {
            p.resize(n);
            return std::filesystem::path(p);
        }
        p.resize(p.size() * 2);
    }
}

std::filesystem::path SistemaWin32::pastaAplicacoes() {
    wchar_t* pasta = nullptr;
    std::filesystem::path p;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &pasta)) && pasta) p = pasta;
    CoTaskMemFree(pasta);
    return p;
}

std::filesystem::path SistemaWin32::pastaTemporaria() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH) return std::filesystem::path(L"C:\\Windows\\Temp");
    return std::filesystem::path(std::wstring(buffer, n));
}

Resultado<std::filesystem::path> SistemaWin32::executavel() {
    auto p = caminhoDoModulo();
    if (!p) return p;
    return resolvido(*p);
}

Status SistemaWin32::iniciarComSessao(bool ligar) {
    if (!ligar) return definirInicioComWindows(nullptr);
    auto exe = executavel();
    if (!exe) return exe.erro();
    return definirInicioComWindows(&*exe);
}

}  // namespace win32
