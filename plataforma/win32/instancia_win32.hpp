#pragma once
// One launcher per Windows log-on: the named mutex "Local\QuorvintelLauncher"
// is the marker (its existence, not its ownership), and the running
// launcher's window, found by class and title, is brought forward.
#include "plataforma/instancia.hpp"

namespace win32 {

inline constexpr const wchar_t* nomeMarcador = L"Local\\QuorvintelLauncher";
// The class and title of the main window that a second start looks for.
inline constexpr const wchar_t* classeJanelaPrincipal = L"webview";
inline constexpr const wchar_t* tituloJanelaPrincipal = L"Quorvintel";

class InstanciaWin32 : public Instancia {
public:
    // `nome` is the mutex's name; tests pass their own so they never meet a
    // launcher running on the same desktop.
    explicit InstanciaWin32(const wchar_t* nome = nomeMarcador) : nome_(nome) {}
    Marcador tomarMarcador() override;
    void chamarPrimeira() override;
    void dormir(std::chrono::milliseconds tempo) override;

private:
    const wchar_t* nome_;
};

}  // namespace win32
