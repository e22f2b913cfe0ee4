#include "plataforma/win32/instancia_win32.hpp"

#include <windows.h>

#include <thread>

namespace win32 {

Marcador InstanciaWin32::tomarMarcador() {
    HANDLE h = CreateMutexW(nullptr, FALSE, nome_);
    DWORD codigo = GetLastError();
    if (!h) return Marcador::indisponivel;
    if (codigo == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return Marcador::ocupado;
    }
    // Kept open, unused, for the life of the process: the system closes it
    // at exit, and the marker is gone when no handle remains.
    return Marcador::tomado;
}

void InstanciaWin32::chamarPrimeira() {
    HWND janela = FindWindowW(classeJanelaPrincipal, tituloJanelaPrincipal);
    if (!janela) return;
    ShowWindow(janela, SW_RESTORE);
    ShowWindow(janela, SW_SHOW);
    SetForegroundWindow(janela);
}

void InstanciaWin32::dormir(std::chrono::milliseconds tempo) { std::this_thread::sleep_for(tempo); }

}  // namespace win32
