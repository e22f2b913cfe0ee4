// The main window: borderless placement, the dispatch queue and the loop.
#include "plataforma/win32/janela_win32.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>
#include <vector>

#include "plataforma/win32/instancia_win32.hpp"

namespace {

// Each expected rectangle is the 1000x640 design size scaled by dpi/96 and then centred: at 120
// dpi that is 1250x800 placed at ((1920-1250)/2, (1080-800)/2) = (335, 140), while at 110 dpi
// 1000*110/96 gives 1145 and (1920-1145)/2 gives 387, each step dropping its fraction.
TEST(PosicaoSemBordas, ScalesTheDesignSizeAndCentresIt) {
    struct Caso {
        int dpi, telaL, telaA;
        win32::Retangulo esperado;
    } casos[] = {
        {96, 1920, 1080, {460, 220, 1000, 640}},
        {0, 1920, 1080, {460, 220, 1000, 640}},  // no DPI known: 96
        {120, 1920, 1080, {335, 140, 1250, 800}},
        {144, 1366, 768, {-67, -96, 1500, 960}},  // overhangs every edge
        {192, 3840, 2160, {920, 440, 2000, 1280}},
        {110, 1920, 1080, {387, 173, 1145, 733}},  // each division truncates
    };
    for (const auto& c : casos) {
        auto r = win32::posicaoSemBordas(c.dpi, c.telaL, c.telaA);
        EXPECT_EQ(r.x, c.esperado.x) << c.dpi;
        EXPECT_EQ(r.y, c.esperado.y) << c.dpi;
        EXPECT_EQ(r.largura, c.esperado.largura) << c.dpi;
        EXPECT_EQ(r.altura, c.esperado.altura) << c.dpi;
    }
}

TEST(JanelaWin32, IsFoundByClassAndTitleAndGetsTheBorderlessStyle) {
    win32::JanelaWin32 j(L"Quorvintel", 1000, 640);
    ASSERT_NE(j.hwnd(), nullptr);
    // The lookup uses the shared class and title constants, not the title given to the
    // constructor, so the window must be created under the names another start searches for.
    EXPECT_EQ(FindWindowW(win32::classeJanelaPrincipal, win32::tituloJanelaPrincipal), j.hwnd());
    j.semBordas();
    // The system adds WS_CLIPSIBLINGS to every top-level window.
    EXPECT_EQ(DWORD(GetWindowLongPtrW(j.hwnd(), GWL_STYLE)) & ~DWORD(WS_CLIPSIBLINGS), DWORD(win32::estiloSemBordas));
    RECT r{};
    GetWindowRect(j.hwnd(), &r);
    // The window is compared with the 96 dpi placement, so only its width and height are checked,
    // not its position.
    auto esperado = win32::posicaoSemBordas(96, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(r.right - r.left, esperado.largura);
    EXPECT_EQ(r.bottom - r.top, esperado.altura);
    // The window starts hidden, as the instance test below asserts, so this shows that semBordas
    // also makes it visible.
    EXPECT_TRUE(IsWindowVisible(j.hwnd()));
    j.esconder();
    EXPECT_FALSE(IsWindowVisible(j.hwnd()));
    j.mostrar();
    EXPECT_TRUE(IsWindowVisible(j.hwnd()));
}

TEST(JanelaWin32, DispatchedWorkRunsOnTheUiThreadOnceInOrder) {
    win32::JanelaWin32 j(L"Despacho", 300, 200);
    const DWORD ui = GetCurrentThreadId();
    std::vector<int> ordem;
    bool outraThread = false;
    // Everything is queued from another thread, possibly before rodar starts. terminar is queued
    // last, so the loop ends only after the 100 items ahead of it if the queue runs first in,
    // first out.
    std::thread t1([&] {
        for (int i = 0; i < 100; ++i)
            j.despachar([&, i] {
                outraThread |= GetCurrentThreadId() != ui;
                ordem.push_back(i);
            });
        j.despachar([&] { j.terminar(); });
    });
    j.rodar();
    t1.join();
    EXPECT_FALSE(outraThread);
    ASSERT_EQ(ordem.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ordem[size_t(i)], i);
}

// fechar destroys the window from inside the loop; rodar returning at all shows that a destroyed
// window ends the loop.
TEST(JanelaWin32, ClosingTheWindowEndsTheLoop) {
    win32::JanelaWin32 j(L"Fechar", 300, 200);
    j.despachar([&] { j.fechar(); });
    j.rodar();
    EXPECT_EQ(j.hwnd(), nullptr);
    // Work queued after the window is gone is dropped, never run.
    j.despachar([] { ADD_FAILURE() << "ran after the window closed"; });
}

TEST(InstanciaWin32, OneMarkerPerNameAndTheSecondBringsTheWindowForward) {
    const wchar_t* nome = L"Local\\QuorvintelLauncherTeste";
    // Both objects use the same name, so the first to take the marker holds it and the second
    // finds it taken.
    win32::InstanciaWin32 primeira(nome), segunda(nome);
    EXPECT_EQ(primeira.tomarMarcador(), Marcador::tomado);
    EXPECT_EQ(segunda.tomarMarcador(), Marcador::ocupado);

    win32::JanelaWin32 j(L"Quorvintel", 400, 300);
    ASSERT_FALSE(IsWindowVisible(j.hwnd()));
    // The window above was created hidden; chamarPrimeira reaching it is what makes it visible.
    segunda.chamarPrimeira();
    EXPECT_TRUE(IsWindowVisible(j.hwnd()));
}

TEST(InstanciaWin32, WithoutAWindowTheSecondStartEndsQuietly) {
    win32::InstanciaWin32 i(L"Local\\QuorvintelLauncherTesteSemJanela");
    i.chamarPrimeira();  // nothing to find, nothing to fail
    EXPECT_EQ(i.tomarMarcador(), Marcador::tomado);
}

}  // namespace
