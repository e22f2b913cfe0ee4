// Push-to-talk and key capture while another program (a stand-in game) owns
// the foreground window and the keyboard focus: the launcher's low-level
// hooks, on this thread's message loop, still see the bound key, and the
// game still receives every key and button.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "plataforma/win32/teclado_win32.hpp"
#include "voz/tecla_falar.hpp"

#include "testes/win32/pasta_programa.hpp"

namespace {

namespace fs = std::filesystem;

// Runs this thread's message loop (the hooks are called from it) until
// `pronto` holds or `prazo` passes (a generous watchdog by default).
template <class F> bool pumpar(F pronto, std::chrono::milliseconds prazo = std::chrono::seconds(10)) {
    auto limite = std::chrono::steady_clock::now() + prazo;
    while (!pronto() && std::chrono::steady_clock::now() < limite) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    return pronto();
}

INPUT tecla(WORD vk, bool desceu) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = desceu ? 0 : KEYEVENTF_KEYUP;
    return in;
}

INPUT botaoExtra(DWORD qual, bool desceu) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = desceu ? MOUSEEVENTF_XDOWN : MOUSEEVENTF_XUP;
    in.mi.mouseData = qual;
    return in;
}

void enviar(std::vector<INPUT> entradas) {
    ASSERT_EQ(SendInput(UINT(entradas.size()), entradas.data(), sizeof(INPUT)), entradas.size());
}

// Bits of the stand-in game's exit code (see jogo_janela.cpp).
constexpr DWORD teclaDesceu = 1, teclaSubiu = 2, botaoDesceu = 4, botaoSubiu = 8, semFoco = 64;

class JogoEmFoco : public ::testing::Test {
protected:
    void SetUp() override {
        std::wstring nomeEvento = L"Local\\QuorvintelJogoPronto-" + std::to_wstring(GetCurrentProcessId());
        pronto_ = CreateEventW(nullptr, TRUE, FALSE, nomeEvento.c_str());
        ASSERT_TRUE(pronto_);
        ASSERT_TRUE(tecla_.ligar(&teclado_));

        std::wstring linha = L"\"" + (pastaPrograma() / "jogo_janela.exe").wstring() + L"\" " + nomeEvento;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        ASSERT_TRUE(CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &jogo_));
        ASSERT_TRUE(pumpar([&] { return WaitForSingleObject(pronto_, 0) == WAIT_OBJECT_0; }))
            << "the stand-in game never opened its window";
        janela_ = FindWindowW(L"QuorvintelJogoJanela", nullptr);
        ASSERT_TRUE(janela_);
        DWORD dono = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &dono);
        ASSERT_EQ(dono, jogo_.dwProcessId) << "the game does not hold the foreground";

        // Mouse buttons go to the window under the pointer: put it over the game.
        RECT r{};
        GetWindowRect(janela_, &r);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    void TearDown() override {
        if (jogo_.hProcess) {
            if (janela_) PostMessageW(janela_, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(jogo_.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(jogo_.hProcess, 99);
            CloseHandle(jogo_.hProcess);
            CloseHandle(jogo_.hThread);
        }
        if (pronto_) CloseHandle(pronto_);
    }

    // Closes the game and gives what reached its window.
    DWORD vistoPeloJogo() {
        PostMessageW(janela_, WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitForSingleObject(jogo_.hProcess, 10000), WAIT_OBJECT_0);
        DWORD codigo = 0;
        GetExitCodeProcess(jogo_.hProcess, &codigo);
        janela_ = nullptr;
        return codigo;
    }

    bool esperarScripts(size_t n) {
        return pumpar([&] { return scripts_.size() >= n; });
    }

    std::vector<std::string> scripts_;
    TeclaFalar tecla_{[this](std::string s) { scripts_.push_back(std::move(s)); }};
    win32::TecladoWin32 teclado_;
    HANDLE pronto_ = nullptr;
    PROCESS_INFORMATION jogo_{};
    HWND janela_ = nullptr;
};

TEST_F(JogoEmFoco, BoundKeyAndButtonReachTheHooksAndTheGame) {
    tecla_.definirTecla("VK81");
    // Another key first: it must not trigger push-to-talk.
    enviar({tecla('W', true), tecla('W', false), tecla('Q', true), tecla('Q', true), tecla('Q', false)});
    ASSERT_TRUE(esperarScripts(2));

    tecla_.definirTecla("MOUSE4");
    enviar({botaoExtra(XBUTTON2, true), botaoExtra(XBUTTON2, false), botaoExtra(XBUTTON1, true),
            botaoExtra(XBUTTON1, false)});
    ASSERT_TRUE(esperarScripts(4));
    pumpar([] { return false; }, std::chrono::milliseconds(300));  // A stray event would show here.
    EXPECT_EQ(scripts_, (std::vector<std::string>{"pttTecla(true)", "pttTecla(false)", "pttTecla(true)",
                                                  "pttTecla(false)"}));
    EXPECT_FALSE(tecla_.segurando());
    EXPECT_EQ(vistoPeloJogo(), teclaDesceu | teclaSubiu | botaoDesceu | botaoSubiu);
}

TEST_F(JogoEmFoco, CaptureTakesTheNextPressAndEscapeCancels) {
    tecla_.definirTecla("VK81");
    tecla_.capturar();
    enviar({tecla(VK_LEFT, true), tecla(VK_LEFT, false)});
    ASSERT_TRUE(esperarScripts(1));

    tecla_.capturar();
    enviar({botaoExtra(XBUTTON2, true), botaoExtra(XBUTTON2, false)});
    ASSERT_TRUE(esperarScripts(2));

    // While capturing, the bound key is a choice, not push-to-talk.
    tecla_.capturar();
    enviar({tecla('Q', true), tecla('Q', false)});
    ASSERT_TRUE(esperarScripts(3));

    tecla_.capturar();
    enviar({tecla(VK_ESCAPE, true), tecla(VK_ESCAPE, false)});
    ASSERT_TRUE(esperarScripts(4));
    // The chosen key is named by the system, in its language and layout.
    std::string seta = win32::nomeTeclaSistema(VK_LEFT);
    ASSERT_FALSE(seta.empty());
    EXPECT_EQ(scripts_, (std::vector<std::string>{
                            R"(teclaCapturada({"codigo":"VK37","nome":")" + seta + R"("}))",
                            R"(teclaCapturada({"codigo":"MOUSE5","nome":"MOUSE 5"}))",
                            R"(teclaCapturada({"codigo":"VK81","nome":"Q"}))",
                            "teclaCapturada(null)",
                        }));
    EXPECT_FALSE(tecla_.capturando());
    EXPECT_EQ(vistoPeloJogo() & semFoco, 0u);
}

}  // namespace
