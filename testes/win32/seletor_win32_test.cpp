// The folder browser: modal to its owner, and a cancel gives no folder.
#include "plataforma/win32/seletor_win32.hpp"

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "plataforma/win32/janela_win32.hpp"

namespace {

// Finds the dialog the UI thread shows and presses its Cancel button.
void cancelarDialogoDe(DWORD thread, std::atomic<bool>& achou) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!achou && std::chrono::steady_clock::now() < limite) {
        EnumThreadWindows(
            thread,
            [](HWND h, LPARAM lp) -> BOOL {
                wchar_t classe[32]{};
                GetClassNameW(h, classe, 32);
                if (std::wstring(classe) != L"#32770" || !IsWindowVisible(h)) return TRUE;
                PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
                *reinterpret_cast<std::atomic<bool>*>(lp) = true;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&achou));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

TEST(SeletorWin32, CancellingGivesAnEmptyText) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    win32::JanelaWin32 dono(L"Dono", 400, 300);
    std::atomic<bool> achou = false;
    std::thread cancelador(cancelarDialogoDe, GetCurrentThreadId(), std::ref(achou));
    std::string escolhida = win32::SeletorWin32(dono.hwnd()).escolherPasta("Escolha a pasta do Ostravel");
    cancelador.join();
    EXPECT_TRUE(achou) << "no dialog appeared";
    EXPECT_EQ(escolhida, "");
    CoUninitialize();
}

}  // namespace
