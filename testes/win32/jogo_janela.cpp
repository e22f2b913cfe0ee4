// A stand-in game with a window of its own: it opens a top-level window,
// takes the foreground and the keyboard focus, then signals the named event
// given as its only argument. It notes the keys and buttons its window
// receives and, when closed, ends with them as its exit code, so a test can
// tell that a watcher elsewhere swallowed nothing.
#include <windows.h>

namespace {

// Bits of the exit code: what reached the window.
enum : DWORD { teclaDesceu = 1, teclaSubiu = 2, botaoDesceu = 4, botaoSubiu = 8, semFoco = 64 };
DWORD visto = 0;

LRESULT CALLBACK procJanela(HWND j, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            visto |= teclaDesceu;
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            visto |= teclaSubiu;
            return 0;
        case WM_XBUTTONDOWN:
            visto |= botaoDesceu;
            return TRUE;
        case WM_XBUTTONUP:
            visto |= botaoSubiu;
            return TRUE;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(j, msg, wp, lp);
}

// Foreground changes are asynchronous under some window managers: wait a
// little until the window really holds the focus.
bool tomarFoco(HWND j) {
    for (int i = 0; i < 100; ++i) {
        SetForegroundWindow(j);
        SetFocus(j);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        if (GetForegroundWindow() == j && GetFocus() == j) return true;
        Sleep(50);
    }
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 100;
    HANDLE pronto = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
    if (!pronto) return 101;

    WNDCLASSW c{};
    c.lpfnWndProc = procJanela;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"QuorvintelJogoJanela";
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    if (!RegisterClassW(&c)) return 102;
    HWND j = CreateWindowExW(0, c.lpszClassName, L"Jogo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                             nullptr, nullptr, c.hInstance, nullptr);
    if (!j) return 103;
    if (!tomarFoco(j)) visto |= semFoco;
    SetEvent(pronto);

    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return int(visto);
}
