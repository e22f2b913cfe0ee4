#pragma once
// The Windows desktop: single instance by named mutex, the main window with
// its WebView2 page, the warning box, the tray icon, the folder browser and
// the push-to-talk hooks.
#include <filesystem>

#include "plataforma/cofre.hpp"
#include "plataforma/desktop.hpp"
#include "plataforma/win32/abridor_win32.hpp"
#include "plataforma/win32/instancia_win32.hpp"

struct HWND__;
using HWND = HWND__*;

namespace win32 {

class DesktopWin32 : public Desktop {
public:
    // `pastaPrograma` is where WebView2Loader.dll may sit; `abridor` gets the
    // main window as the owner of the shell's prompts.
    DesktopWin32(std::filesystem::path pastaPrograma, AbridorWin32& abridor)
        : pastaPrograma_(std::move(pastaPrograma)), abridor_(abridor) {}

    bool unicaInstancia(bool atualizado) override;
    // Sets the browser switches, finds the runtime, and creates the window
    // with its web view, borderless and sized for the screen's DPI.
    std::unique_ptr<JanelaWeb> criarJanela(const OpcoesJanela& opcoes) override;
    void aviso(const std::string& texto) override;
    std::unique_ptr<Teclado> criarTeclado() override;
    std::unique_ptr<IconeBandeja> criarIconeBandeja() override;
    std::unique_ptr<SeletorPasta> criarSeletorPasta() override;

private:
    std::filesystem::path pastaPrograma_;
    AbridorWin32& abridor_;
    InstanciaWin32 instancia_;
    HWND principal_ = nullptr;
};

// Windows keeps the account key with DPAPI (sessao/chave.hpp's Windows
// implementation) and has no master key: this store is never asked.
class CofreAusente : public Cofre {
public:
    Resultado<std::string> chaveMestra(bool) override { return errSemChaveMestra; }
};

}  // namespace win32
