// Push-to-talk hooks: which hook messages make which key codes, and real
// input reaching the installed low-level hooks.
#include "plataforma/win32/teclado_win32.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <vector>

namespace {

TEST(EventoTecla, HookMessagesMakeKeyCodes) {
    struct Caso {
        bool mouse;
        UINT msg;
        DWORD dado;
        const char* codigo;  // null: no event
        bool desceu;
    } casos[] = {
        {false, WM_KEYDOWN, 65, "VK65", true},
        {false, WM_KEYUP, 65, "VK65", false},
        {false, WM_SYSKEYDOWN, 164, "VK164", true},
        {false, WM_SYSKEYUP, 165, "VK165", false},
        {false, WM_CHAR, 65, nullptr, false},
        {true, WM_MBUTTONDOWN, 0, "MOUSE3", true},
        {true, WM_MBUTTONUP, 0, "MOUSE3", false},
        {true, WM_XBUTTONDOWN, DWORD(XBUTTON1) << 16, "MOUSE4", true},
        {true, WM_XBUTTONUP, DWORD(XBUTTON1) << 16, "MOUSE4", false},
        {true, WM_XBUTTONDOWN, DWORD(XBUTTON2) << 16, "MOUSE5", true},
        {true, WM_XBUTTONUP, DWORD(XBUTTON2) << 16, "MOUSE5", false},
        {true, WM_LBUTTONDOWN, 0, nullptr, false},
        {true, WM_RBUTTONUP, 0, nullptr, false},
        {true, WM_MOUSEMOVE, 0, nullptr, false},
        {true, WM_MOUSEWHEEL, DWORD(120) << 16, nullptr, false},
    };
    for (const auto& c : casos) {
        auto e = c.mouse ? win32::eventoMouse(c.msg, c.dado) : win32::eventoTeclado(c.msg, c.dado);
        if (!c.codigo) {
            EXPECT_FALSE(e) << c.msg;
            continue;
        }
        ASSERT_TRUE(e) << c.msg;
        EXPECT_EQ(e->codigo, c.codigo) << c.msg;
        EXPECT_EQ(e->desceu, c.desceu) << c.msg;
    }
}

// The name GetKeyNameTextW gives a scan code without the extended-key flag.
std::string nomeSemFlag(int vk) {
    wchar_t nome[64];
    int n = GetKeyNameTextW(LONG(MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_VSC) << 16), nome, 64);
    std::string s;
    for (int i = 0; i < n; ++i) s += char(towupper(nome[i]));
    return s;
}

TEST(NomeTeclaSistema, NamesKeysInUpperCaseAndTellsSharedScanCodesApart) {
    EXPECT_EQ(win32::nomeTeclaSistema('A'), "A");
    EXPECT_EQ(win32::nomeTeclaSistema(VK_F5), "F5");
    for (int vk : {VK_ESCAPE, VK_SPACE, VK_LSHIFT, VK_RCONTROL, VK_LEFT, VK_DELETE, VK_NUMLOCK, VK_PAUSE}) {
        std::string nome = win32::nomeTeclaSistema(vk);
        EXPECT_FALSE(nome.empty()) << vk;
        EXPECT_EQ(nome.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << nome;
    }
    // Arrows and the editing block share their scan codes with the number
    // pad, Num Lock with Pause: only the extended-key flag tells them apart.
    for (int vk : {VK_LEFT, VK_UP, VK_HOME, VK_DELETE})
        EXPECT_NE(win32::nomeTeclaSistema(vk), nomeSemFlag(vk)) << vk;
    EXPECT_NE(win32::nomeTeclaSistema(VK_NUMLOCK), win32::nomeTeclaSistema(VK_PAUSE));
    // No scan code, no name: the launcher's own table names these.
    for (int vk : {0, 7, 255, 256, -1}) EXPECT_EQ(win32::nomeTeclaSistema(vk), "") << vk;

    win32::TecladoWin32 t;
    EXPECT_EQ(t.nomeSistema('A'), "A");
    EXPECT_EQ(t.nomeSistema(255), std::nullopt);
}

// Pumps the thread's messages (the hooks run from them) until `n` events
// arrived or a generous limit passed.
void esperarEventos(const std::vector<std::string>& eventos, size_t n) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (eventos.size() < n && std::chrono::steady_clock::now() < limite) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
}

TEST(TecladoWin32, SystemInputReachesTheHooksAndIsNotSwallowed) {
    std::vector<std::string> eventos;
    win32::TecladoWin32 t;
    ASSERT_TRUE(t.iniciar([&](const std::string& c, bool d) { eventos.push_back(c + (d ? "+" : "-")); }));

    INPUT in[6]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = 'Q';
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    for (int i = 2; i < 6; ++i) in[i].type = INPUT_MOUSE;
    in[2].mi.dwFlags = MOUSEEVENTF_XDOWN;
    in[2].mi.mouseData = XBUTTON1;
    in[3].mi.dwFlags = MOUSEEVENTF_XUP;
    in[3].mi.mouseData = XBUTTON1;
    in[4].mi.dwFlags = MOUSEEVENTF_MIDDLEDOWN;
    in[5].mi.dwFlags = MOUSEEVENTF_MIDDLEUP;
    ASSERT_EQ(SendInput(6, in, sizeof(INPUT)), 6u);
    esperarEventos(eventos, 6);
    EXPECT_EQ(eventos, (std::vector<std::string>{"VK81+", "VK81-", "MOUSE4+", "MOUSE4-", "MOUSE3+", "MOUSE3-"}));
}

}  // namespace
