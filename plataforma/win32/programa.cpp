// The launcher executable on Windows: wires the core to Win32 and WebView2.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "base/relogio.hpp"
#include "main/launcher.hpp"
#include "plataforma/win32/bibliotecas.hpp"
#include "plataforma/win32/desktop_win32.hpp"
#include "plataforma/win32/disco_win32.hpp"
#include "plataforma/win32/http_winhttp.hpp"
#include "plataforma/win32/processos_win32.hpp"
#include "plataforma/win32/sistema_win32.hpp"
#include "plataforma/win32/texto.hpp"

namespace {

std::vector<std::string> argumentos() {
    int n = 0;
    wchar_t** v = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> a;
    for (int i = 0; i < n; ++i) a.push_back(win32::estreito(v[i]));
    LocalFree(v);
    return a;
}

// Per-monitor v2 where the system has it; the manifest already asks for it
// (with per-monitor as the fall-back), so failing here changes nothing.
void consciente() {
    using Funcao = BOOL(WINAPI*)(HANDLE);
    auto f = reinterpret_cast<Funcao>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (f) f(reinterpret_cast<HANDLE>(-4));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    win32::bibliotecasSoDoSistema();
    consciente();
    // The UI thread is a single-threaded apartment: WebView2 and the folder
    // browser need it.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    win32::SistemaWin32 sistema;
    auto exe = win32::caminhoDoModulo();
    win32::AbridorWin32 abridor;
    win32::DesktopWin32 desktop(exe ? exe->parent_path() : std::filesystem::path(), abridor);
    win32::ProcessosWin32 processos;
    win32::CofreAusente cofre;
    win32::TransporteWinHttp transporte;
    RelogioReal relogio;
    Plataforma plataforma{desktop, sistema, win32::discoDoSistema(), processos, abridor, cofre, relogio, transporte};
    return rodarLauncher(argumentos(), plataforma);
}
