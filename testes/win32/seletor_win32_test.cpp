// The folder browser: modal to its owner, and a cancel gives no folder.
#include "plataforma/win32/seletor_win32.hpp"

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include "plataforma/win32/janela_win32.hpp"
#include "testes/win32/dialogos.hpp"

namespace {

TEST(SeletorWin32, CancellingGivesAnEmptyText) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    win32::JanelaWin32 dono(L"Dono", 400, 300);
    std::string escolhida;
    {
        FecharDialogos cancelar(GetCurrentThreadId());
        escolhida = win32::SeletorWin32(dono.hwnd()).escolherPasta("Escolha a pasta do Ostravel");
        EXPECT_EQ(cancelar.fechados(), 1) << "no dialog appeared";
    }
    EXPECT_EQ(escolhida, "");
    CoUninitialize();
}

}  // namespace
