// Shows the launcher's tray icon and one balloon for a few seconds, for the
// screenshot the whole-program tests take in a Wine virtual desktop (the
// only place Wine draws a notification area).
#include <windows.h>

#include "comum/ui_embutida.hpp"
#include "plataforma/win32/bandeja_win32.hpp"

int wmain() {
    win32::BandejaWin32 bandeja(nullptr);
    bandeja.mostrar(arquivoUI("icone.png").value_or(""), "Quorvintel", {});
    bandeja.notificar("Aviso novo", "Olá, Ostravel! Evento de fim de ano hoje às 20h.");
    SetTimer(nullptr, 1, 8000, nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_TIMER) break;
        DispatchMessageW(&m);
    }
    bandeja.remover();
    return 0;
}
