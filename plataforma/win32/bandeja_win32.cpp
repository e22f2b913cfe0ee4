/*
 * Shows the launcher's notification-area icon through a hidden window that receives the shell's
 * callbacks. `mostrar` comes first: it stores the actions and tooltip, builds the icon from PNG
 * bytes, and creates the window, whose procedure binds it to this object and sends icon clicks,
 * the menu and the taskbar-restart broadcast to `tratar`. `notificar` and `remover` find the icon
 * by that window, so they reach it only after `mostrar`.
 */
#include "plataforma/win32/bandeja_win32.hpp"

#include <windows.h>
#include <shellapi.h>

#include "plataforma/win32/texto.hpp"

namespace win32 {

namespace {

constexpr const wchar_t* classe = L"QuorvintelBandeja";
// The full Vista-and-later record; older shells would read a shorter one.
static_assert(sizeof(NOTIFYICONDATAW) == 976);

// The shell matches NIM_MODIFY and NIM_DELETE on this window-and-id pair, so it has to match the
// one used at NIM_ADD.
NOTIFYICONDATAW dadosIcone(HWND janela) {
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof d;
    d.hWnd = janela;
    d.uID = 1;
    return d;
}

void chamar(const std::function<void()>& f) {
    if (f) f();
}

}  // namespace

HICON iconeDePng(std::string_view png) {
    if (png.empty()) return nullptr;
    // Zero width and height keep the image's own size; the cast only satisfies the API's non-const
    // pointer.
    return CreateIconFromResourceEx(reinterpret_cast<BYTE*>(const_cast<char*>(png.data())), DWORD(png.size()),
                                    TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
}

std::wstring cortadoUtf16(const std::string& texto, size_t maximo) {
    std::wstring w = largo(texto);
    // The text is cut at the first NUL before the length limit, so "ab\0cd" becomes "ab".
    if (auto nul = w.find(L'\0'); nul != std::wstring::npos) w.resize(nul);
    if (w.size() > maximo) w.resize(maximo);
    return w;
}

void BandejaWin32::mostrar(std::string_view png, const std::string& dica, AcoesBandeja acoes) {
    acoes_ = std::move(acoes);
    // 127 units plus the terminator fill the 128-unit tooltip array that `adicionarIcone` copies
    // into.
    dica_ = cortadoUtf16(dica, 127);
    icone_ = iconeDePng(png);
    if (icone_ && principal_) {
        SendMessageW(principal_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icone_));
        SendMessageW(principal_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icone_));
    }
    msgTaskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    HMODULE modulo = nullptr;
    GetModuleHandleExW(0, nullptr, &modulo);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &BandejaWin32::procedimento;
    wc.hInstance = modulo;
    wc.lpszClassName = classe;
    RegisterClassExW(&wc);
    // Top-level, never shown: "TaskbarCreated" is broadcast to top-level
    // windows only, so a message-only window would never hear it.
    janela_ = CreateWindowExW(0, classe, L"", 0, 0, 0, 0, 0, nullptr, nullptr, modulo, this);
    adicionarIcone();
}

void BandejaWin32::adicionarIcone() {
    NOTIFYICONDATAW d = dadosIcone(janela_);
    d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    d.uCallbackMessage = msgIconeBandeja;
    d.hIcon = icone_;
    // copy writes no terminator; the last element stays zero from the value-initialised record, so
    // the tip is always terminated.
    dica_.copy(d.szTip, std::size(d.szTip) - 1);
    Shell_NotifyIconW(NIM_ADD, &d);
}

void BandejaWin32::remover() {
    NOTIFYICONDATAW d = dadosIcone(janela_);
    Shell_NotifyIconW(NIM_DELETE, &d);
}

void BandejaWin32::notificar(const std::string& titulo, const std::string& texto) {
    NOTIFYICONDATAW d = dadosIcone(janela_);
    d.uFlags = NIF_INFO;
    cortadoUtf16(titulo, std::size(d.szInfoTitle) - 1).copy(d.szInfoTitle, std::size(d.szInfoTitle) - 1);
    cortadoUtf16(texto, std::size(d.szInfo) - 1).copy(d.szInfo, std::size(d.szInfo) - 1);
    d.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
    d.hBalloonIcon = icone_;
    Shell_NotifyIconW(NIM_MODIFY, &d);
}

long long __stdcall BandejaWin32::procedimento(HWND h, unsigned msg, unsigned long long wp, long long lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        // WM_NCCREATE arrives before CreateWindowExW returns, so the `this` passed at creation is
        // stored here for every later message.
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* eu = reinterpret_cast<BandejaWin32*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    // Messages sent during creation arrive before `janela_` is assigned from CreateWindowExW's
    // return; filling it here gives `tratar` a valid handle for DefWindowProcW.
    if (eu && eu->janela_ == nullptr) eu->janela_ = h;
    if (!eu) return DefWindowProcW(h, msg, wp, lp);
    return eu->tratar(msg, wp, lp);
}

long long BandejaWin32::tratar(unsigned msg, unsigned long long wp, long long lp) {
    if (msg == msgIconeBandeja) {
        switch (LOWORD(lp)) {
            case WM_LBUTTONUP:
            case WM_LBUTTONDBLCLK:
                chamar(acoes_.ativar);
                break;
            case NIN_BALLOONUSERCLICK:
                chamar(acoes_.balaoClicado);
                break;
            case WM_RBUTTONUP:
                menu();
                break;
        }
        return 0;
    }
    // If registration failed the id stays 0, which would otherwise match WM_NULL and add the icon
    // again.
    if (msgTaskbarCreated_ != 0 && msg == msgTaskbarCreated_) {
        adicionarIcone();
        return 0;
    }
    return DefWindowProcW(janela_, msg, wp, lp);
}

void BandejaWin32::menu() {
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, cmdAbrir, L"Abrir o launcher");
    AppendMenuW(m, MF_STRING, cmdJogar, L"Jogar");
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m, MF_STRING, cmdSair, L"Sair");
    POINT p{};
    GetCursorPos(&p);
    // The window comes to the foreground first so the menu closes when the player clicks
    // elsewhere.
    SetForegroundWindow(janela_);
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND; dismissing the menu gives
    // 0, which `executar` ignores.
    UINT escolha = UINT(TrackPopupMenu(m, TPM_RETURNCMD | TPM_BOTTOMALIGN, p.x, p.y, 0, janela_, nullptr));
    DestroyMenu(m);
    executar(escolha);
}

void BandejaWin32::executar(unsigned comando) {
    switch (comando) {
        case cmdAbrir:
            chamar(acoes_.abrir);
            break;
        case cmdJogar:
            chamar(acoes_.jogar);
            break;
        case cmdSair:
            chamar(acoes_.sair);
            break;
    }
}

}  // namespace win32
