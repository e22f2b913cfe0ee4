#include "plataforma/win32/janela_win32.hpp"

#include <windows.h>

namespace win32 {

namespace {

constexpr UINT msgDespacho = WM_APP + 2;
constexpr const wchar_t* classe = L"webview";

void registrarClasse(WNDPROC proc) {
    static bool feito = false;
    if (feito) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = static_cast<HICON>(LoadImageW(wc.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0,
                                             LR_DEFAULTSIZE | LR_SHARED));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = classe;
    RegisterClassExW(&wc);
    feito = true;
}

// GetDpiForWindow exists from Windows 10 1607 on; looked up so older
// systems (and Wine versions without it) fall back to 96.
UINT dpiDe(HWND h) {
    using Funcao = UINT(WINAPI*)(HWND);
    static auto f = reinterpret_cast<Funcao>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return f ? f(h) : 0;
}

}  // namespace

Retangulo posicaoSemBordas(int dpi, int larguraTela, int alturaTela) {
    if (dpi == 0) dpi = 96;
    int l = dpi * larguraProjeto / 96, a = dpi * alturaProjeto / 96;
    return {(larguraTela - l) / 2, (alturaTela - a) / 2, l, a};
}

JanelaWin32::JanelaWin32(const std::wstring& titulo, int largura, int altura) {
    registrarClasse(reinterpret_cast<WNDPROC>(&JanelaWin32::procedimento));
    int x = (GetSystemMetrics(SM_CXSCREEN) - largura) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - altura) / 2;
    hwnd_ = CreateWindowExW(0, classe, titulo.c_str(), WS_OVERLAPPEDWINDOW, x, y, largura, altura, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
}

JanelaWin32::~JanelaWin32() {
    if (hwnd_ && IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

long long __stdcall JanelaWin32::procedimento(HWND h, unsigned msg, unsigned long long wp, long long lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        auto* eu = static_cast<JanelaWin32*>(cs->lpCreateParams);
        eu->hwnd_ = h;
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(eu));
    }
    auto* eu = reinterpret_cast<JanelaWin32*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!eu) return DefWindowProcW(h, msg, wp, lp);
    return eu->tratar(msg, wp, lp);
}

long long JanelaWin32::tratar(unsigned msg, unsigned long long wp, long long lp) {
    switch (msg) {
        case msgDespacho:
            drenar();
            return 0;
        case WM_SIZE:
            if (eventos_.visibilidade && (wp == SIZE_MINIMIZED || wp == SIZE_RESTORED))
                eventos_.visibilidade(wp == SIZE_RESTORED && IsWindowVisible(hwnd_));
            if (wp != SIZE_MINIMIZED && eventos_.redimensionada) eventos_.redimensionada(LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_SHOWWINDOW:
            // Sent before the change; a hidden window may also be minimised.
            if (eventos_.visibilidade) eventos_.visibilidade(wp != 0 && !IsIconic(hwnd_));
            break;
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE && eventos_.ativada) eventos_.ativada();
            return 0;
        case WM_NCLBUTTONDOWN:
            // The web view holds the focus; the move loop wants the window's.
            SetFocus(hwnd_);
            break;
        case WM_CLOSE:
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY: {
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            {
                std::lock_guard g(trava_);
                hwnd_ = nullptr;
            }
            PostQuitMessage(0);
            return 0;
        }
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

void JanelaWin32::semBordas() {
    SetWindowLongPtrW(hwnd_, GWL_STYLE, LONG_PTR(estiloSemBordas));
    Retangulo r = posicaoSemBordas(int(dpiDe(hwnd_)), GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SetWindowPos(hwnd_, nullptr, r.x, r.y, r.largura, r.altura, SWP_NOZORDER | SWP_FRAMECHANGED);
}

void JanelaWin32::arrastar() {
    ReleaseCapture();
    SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void JanelaWin32::fechar() { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

void JanelaWin32::esconder() { ShowWindow(hwnd_, SW_HIDE); }

void JanelaWin32::mostrar() {
    ShowWindow(hwnd_, SW_RESTORE);
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
}

void JanelaWin32::despachar(std::function<void()> trabalho) {
    HWND alvo;
    {
        std::lock_guard g(trava_);
        fila_.push_back(std::move(trabalho));
        alvo = hwnd_;
    }
    // One message per piece of work; each drains whatever is queued, so a
    // message that finds the queue empty does nothing.
    if (alvo) PostMessageW(alvo, msgDespacho, 0, 0);
}

void JanelaWin32::drenar() {
    for (;;) {
        std::function<void()> trabalho;
        {
            std::lock_guard g(trava_);
            if (fila_.empty()) return;
            trabalho = std::move(fila_.front());
            fila_.pop_front();
        }
        trabalho();
    }
}

void JanelaWin32::rodar() {
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

void JanelaWin32::terminar() { PostQuitMessage(0); }

}  // namespace win32
