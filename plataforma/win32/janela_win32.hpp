#pragma once
// The launcher's main window: a top-level window of class "webview" titled
// "Quorvintel", the UI thread's message loop, and the dispatch queue that
// lets any thread hand work to that loop. The web view lives inside it.
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "plataforma/janela.hpp"

struct HWND__;
using HWND = HWND__*;

namespace win32 {

// The window's size at 96 DPI and the borderless frame's style
// (WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX).
inline constexpr int larguraProjeto = 1000, alturaProjeto = 640;
inline constexpr unsigned long estiloSemBordas = 0x900A0000;

struct Retangulo {
    int x, y, largura, altura;
};
// The borderless window's place: the design size scaled to `dpi` (0 counts
// as 96), centred on a screen of the given size; may overhang its edges.
Retangulo posicaoSemBordas(int dpi, int larguraTela, int alturaTela);

class JanelaWin32 : public Janela {
public:
    // What the web view inside needs to hear about the window.
    struct Eventos {
        std::function<void(int largura, int altura)> redimensionada;
        std::function<void()> ativada;  // give the web view the keyboard focus
        // Shown or hidden, minimised or restored: a web view told it cannot
        // be seen stops its page's animations and drawing.
        std::function<void(bool visivel)> visibilidade;
    };

    // Creates the window (not yet shown) with the executable's icon 1,
    // centred on the primary screen.
    JanelaWin32(const std::wstring& titulo, int largura, int altura);
    ~JanelaWin32() override;
    JanelaWin32(const JanelaWin32&) = delete;
    JanelaWin32& operator=(const JanelaWin32&) = delete;

    HWND hwnd() const { return hwnd_; }
    void definirEventos(Eventos e) { eventos_ = std::move(e); }

    // Borderless popup of the design size scaled for the window's DPI,
    // centred on the primary screen. Applied once, at start-up.
    void semBordas();

    void arrastar() override;
    void fechar() override;
    void esconder() override;
    void mostrar() override;

    // Safe from any thread; runs once, on the UI thread, in order.
    void despachar(std::function<void()> trabalho);
    // Runs the thread's message loop until WM_QUIT.
    void rodar();
    // Ends the loop (UI thread).
    void terminar();

private:
    static long long __stdcall procedimento(HWND, unsigned, unsigned long long, long long);
    long long tratar(unsigned msg, unsigned long long wp, long long lp);
    void drenar();

    HWND hwnd_ = nullptr;
    Eventos eventos_;
    std::mutex trava_;
    std::deque<std::function<void()>> fila_;
};

}  // namespace win32
