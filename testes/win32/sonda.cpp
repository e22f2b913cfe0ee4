// A small Windows helper for the process-level tests under Wine: reports the
// launcher's windows, answers its message boxes, reads the Run key.
//   sonda janela            -> "ausente" | "visivel" | "escondida"
//   sonda frente            -> "sim" when the launcher's window is in front
//   sonda aviso             -> the text of a visible message box, or "ausente"
//   sonda aviso-ok          -> presses Return on that box
//   sonda run               -> the Run value "QuorvintelLauncher", or "ausente"
//   sonda bandeja           -> "presente" when the tray window exists
//   sonda fechar            -> asks the launcher's window to close (WM_CLOSE)
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HWND janelaLauncher() { return FindWindowW(L"webview", L"Quorvintel"); }

HWND caixaAviso() {
    HWND h = nullptr;
    while ((h = FindWindowExW(nullptr, h, L"#32770", L"Quorvintel")))
        if (IsWindowVisible(h)) return h;
    return nullptr;
}

void escrever(const std::wstring& s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
    std::string u(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), u.data(), n, nullptr, nullptr);
    fwrite(u.data(), 1, u.size(), stdout);
    fputc('\n', stdout);
}

std::wstring textoDaCaixa(HWND caixa) {
    std::wstring texto;
    EnumChildWindows(
        caixa,
        [](HWND filho, LPARAM lp) -> BOOL {
            wchar_t classe[16]{}, t[2048]{};
            GetClassNameW(filho, classe, 16);
            GetWindowTextW(filho, t, 2048);
            if (std::wstring(classe) == L"Static" && t[0]) *reinterpret_cast<std::wstring*>(lp) += t;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texto));
    return texto;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring o = argc > 1 ? argv[1] : L"";
    if (o == L"janela") {
        HWND h = janelaLauncher();
        escrever(!h ? L"ausente" : IsWindowVisible(h) ? L"visivel" : L"escondida");
    } else if (o == L"frente") {
        HWND h = janelaLauncher();
        escrever(h && GetForegroundWindow() == h ? L"sim" : L"nao");
    } else if (o == L"aviso") {
        HWND c = caixaAviso();
        escrever(c ? textoDaCaixa(c) : L"ausente");
    } else if (o == L"aviso-ok") {
        HWND c = caixaAviso();
        if (!c) return 1;
        SetForegroundWindow(c);
        PostMessageW(c, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageW(c, WM_KEYUP, VK_RETURN, 0);
    } else if (o == L"run") {
        wchar_t d[2048];
        DWORD t = sizeof d;
        if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                         L"QuorvintelLauncher", RRF_RT_REG_SZ, nullptr, d, &t) == ERROR_SUCCESS)
            escrever(d);
        else
            escrever(L"ausente");
    } else if (o == L"fechar") {
        HWND h = janelaLauncher();
        if (!h) return 1;
        PostMessageW(h, WM_CLOSE, 0, 0);
    } else if (o == L"bandeja") {
        escrever(FindWindowW(L"QuorvintelBandeja", nullptr) ? L"presente" : L"ausente");
    } else {
        return 2;
    }
    return 0;
}
