// The tray icon: its hidden window, the icon's callback events, the menu's
// choices, "TaskbarCreated" and the balloon's text limits.
#include "plataforma/win32/bandeja_win32.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "comum/ui_embutida.hpp"
#include "plataforma/win32/janela_win32.hpp"
#include "plataforma/win32/texto.hpp"

namespace {

struct Registro {
    std::vector<std::string> acoes;
    AcoesBandeja acoesBandeja() {
        return {[this] { acoes.push_back("ativar"); }, [this] { acoes.push_back("abrir"); },
                [this] { acoes.push_back("jogar"); }, [this] { acoes.push_back("sair"); },
                [this] { acoes.push_back("balao"); }};
    }
};

std::string png() { return std::string(arquivoUI("icone.png").value_or("")); }

TEST(BandejaWin32, TheLaunchersIconComesFromThePng) {
    HICON icone = win32::iconeDePng(png());
    ASSERT_NE(icone, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icone, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 64);
    EXPECT_EQ(win32::iconeDePng(""), nullptr);
    EXPECT_EQ(win32::iconeDePng("não é png"), nullptr);
}

TEST(BandejaWin32, IconEventsAndMenuChoicesReachTheirActions) {
    win32::JanelaWin32 principal(L"Principal", 300, 200);
    win32::BandejaWin32 b(principal.hwnd());
    Registro r;
    b.mostrar(png(), "Quorvintel", r.acoesBandeja());
    ASSERT_NE(b.janela(), nullptr);
    EXPECT_EQ(FindWindowW(L"QuorvintelBandeja", nullptr), b.janela());
    EXPECT_NE(SendMessageW(principal.hwnd(), WM_GETICON, ICON_BIG, 0), 0) << "main window keeps no tray icon";

    const std::pair<UINT, const char*> eventos[] = {
        {WM_LBUTTONUP, "ativar"}, {WM_LBUTTONDBLCLK, "ativar"}, {NIN_BALLOONUSERCLICK, "balao"},
        {WM_MOUSEMOVE, nullptr},  {WM_LBUTTONDOWN, nullptr},
    };
    for (auto [evento, acao] : eventos) {
        r.acoes.clear();
        SendMessageW(b.janela(), win32::msgIconeBandeja, 1, MAKELPARAM(evento, 1));
        EXPECT_EQ(r.acoes, acao ? std::vector<std::string>{acao} : std::vector<std::string>{}) << evento;
    }
    r.acoes.clear();
    for (unsigned c : {unsigned(win32::cmdAbrir), unsigned(win32::cmdJogar), unsigned(win32::cmdSair), 0u}) b.executar(c);
    EXPECT_EQ(r.acoes, (std::vector<std::string>{"abrir", "jogar", "sair"}));
    b.remover();
}

TEST(BandejaWin32, TaskbarCreatedAddsTheIconAgainWithoutAnyAction) {
    win32::BandejaWin32 b(nullptr);
    Registro r;
    b.mostrar(png(), "Quorvintel", r.acoesBandeja());
    UINT msg = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_NE(msg, 0u);
    EXPECT_EQ(SendMessageW(b.janela(), msg, 0, 0), 0);
    EXPECT_TRUE(r.acoes.empty());
    b.remover();
}

TEST(BandejaWin32, BalloonTextsAreCutInUtf16UnitsAndAtNul) {
    struct Caso {
        std::string texto;
        size_t maximo;
        std::wstring esperado;
    } casos[] = {
        {std::string(70, 'T'), 63, std::wstring(63, L'T')},
        {std::string(300, 'x'), 255, std::wstring(255, L'x')},
        {"curto", 63, L"curto"},
        {std::string("antes\0depois", 12), 63, L"antes"},
        {"\xF0\x9F\x8E\xAE jogo", 1, std::wstring(1, wchar_t(0xD83C))},  // a unit, not a character
    };
    for (const auto& c : casos) EXPECT_EQ(win32::cortadoUtf16(c.texto, c.maximo), c.esperado) << c.texto;
}

}  // namespace
