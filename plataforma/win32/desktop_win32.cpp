/*
 * Builds the Windows main window and its WebView2 page, and hands the core one object that splits
 * its calls between them: page work goes to the web host, while dispatch, the message loop and
 * window moves go to the Win32 window. `criarJanela` fixes the order: browser switches through the
 * environment, runtime lookup, window, host, then borderless style. Only after that does it record
 * the window as the owner for the shell's prompts, the tray icon and the folder chooser.
 */
#include "plataforma/win32/desktop_win32.hpp"

#include <windows.h>

#include "plataforma/win32/aviso.hpp"
#include "plataforma/win32/bandeja_win32.hpp"
#include "plataforma/win32/janela_win32.hpp"
#include "plataforma/win32/seletor_win32.hpp"
#include "plataforma/win32/teclado_win32.hpp"
#include "plataforma/win32/texto.hpp"
#include "plataforma/win32/webview2/host_webview2.hpp"

namespace win32 {

namespace {

// The main window and its web view, as the core sees them.
class JanelaWebWin32 : public JanelaWeb {
public:
    JanelaWebWin32(std::unique_ptr<JanelaWin32> janela, std::unique_ptr<wv2::HostWebView2> host)
        : janela_(std::move(janela)), host_(std::move(host)) {}
    ~JanelaWebWin32() override {
        host_.reset();  // the controller goes before its window
    }

    std::string funcaoEnvioJS() override { return wv2::HostWebView2::funcaoEnvio; }
    void aoReceber(Receptor receptor) override { host_->aoReceber(std::move(receptor)); }
    void scriptDeDocumento(const std::string& script) override { host_->scriptDeDocumento(script); }
    void navegar(const std::string& endereco) override { host_->navegar(endereco); }
    void definirHTML(const std::string& html) override { host_->definirHTML(html); }
    void avaliar(const std::string& script) override { host_->avaliar(script); }
    void despachar(std::function<void()> trabalho) override { janela_->despachar(std::move(trabalho)); }
    void rodar() override { janela_->rodar(); }
    void terminar() override { janela_->terminar(); }

    void arrastar() override { janela_->arrastar(); }
    void fechar() override { janela_->fechar(); }
    void esconder() override { janela_->esconder(); }
    void mostrar() override { janela_->mostrar(); }

private:
    std::unique_ptr<JanelaWin32> janela_;
    std::unique_ptr<wv2::HostWebView2> host_;
};

}  // namespace

bool DesktopWin32::unicaInstancia(bool atualizado) { return ::unicaInstancia(atualizado, instancia_); }

std::unique_ptr<JanelaWeb> DesktopWin32::criarJanela(const OpcoesJanela& opcoes) {
    // The switches must be in the environment before the runtime is loaded and the browser
    // environment created, since they are read from there.
    SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", largo(opcoes.switchesNavegador).c_str());
    auto runtime = wv2::carregarRuntime(pastaPrograma_);
    // Each failure along the way returns null and leaves `principal_` and the opener's owner as
    // they were.
    if (!runtime) return nullptr;
    auto janela = std::make_unique<JanelaWin32>(largo(opcoes.titulo), opcoes.largura, opcoes.altura);
    if (!janela->hwnd()) return nullptr;
    ShowWindow(janela->hwnd(), SW_SHOW);
    auto host = wv2::HostWebView2::criar(*janela, *runtime, {opcoes.pastaPerfil.wstring(), opcoes.depuracao});
    if (!host) return nullptr;
    janela->semBordas();
    // Tray icons and folder choosers created before this point get a null owner window.
    principal_ = janela->hwnd();
    abridor_.definirDono(principal_);
    return std::make_unique<JanelaWebWin32>(std::move(janela), std::move(host));
}

void DesktopWin32::aviso(const std::string& texto) { win32::aviso(texto); }

std::unique_ptr<Teclado> DesktopWin32::criarTeclado() { return std::make_unique<TecladoWin32>(); }

std::unique_ptr<IconeBandeja> DesktopWin32::criarIconeBandeja() { return std::make_unique<BandejaWin32>(principal_); }

std::unique_ptr<SeletorPasta> DesktopWin32::criarSeletorPasta() { return std::make_unique<SeletorWin32>(principal_); }

}  // namespace win32
