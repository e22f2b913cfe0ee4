#pragma once
// The web-view host over WebView2: the runtime's controller fills the main
// window; page messages arrive through WebMessageReceived and scripts run
// through ExecuteScript; the profile lives in the launcher's data folder;
// developer tools and context menus are off; only the launcher's own loopback
// origin may be navigated to, send messages, or use the microphone.
#include <functional>
#include <memory>
#include <string>

#include "plataforma/win32/janela_win32.hpp"
#include "plataforma/win32/webview2/carregador.hpp"
#include "plataforma/win32/webview2/manipulador.hpp"

namespace wv2 {

class HostWebView2 {
public:
    struct Opcoes {
        std::wstring pastaPerfil;  // the data folder's "WebView2"
        bool depuracao = false;    // developer tools and context menus
    };

    // Creates the environment and the controller inside `janela`, running the
    // thread's messages until both exist. Null when the runtime fails.
    static std::unique_ptr<HostWebView2> criar(win32::JanelaWin32& janela, const Runtime& runtime,
                                               const Opcoes& opcoes);
    ~HostWebView2();

    // A JavaScript function of one text that sends the text to the host.
    static constexpr const char* funcaoEnvio = "(t) => window.chrome.webview.postMessage(t)";

    // Every document created from now on runs `script` first; a later call
    // replaces the earlier script.
    void scriptDeDocumento(const std::string& script);
    void aoReceber(std::function<void(const std::string& texto)> f) { aoReceber_ = std::move(f); }
    void navegar(const std::string& endereco);
    void definirHTML(const std::string& html);
    void avaliar(const std::string& script);
    void fechar();

private:
    HostWebView2() = default;
    bool prender(ICoreWebView2Controller* c, const Opcoes& opcoes);
    bool permitida(const std::wstring& endereco) const;
    void ajustarTamanho();

    win32::JanelaWin32* janela_ = nullptr;
    Ref<ICoreWebView2Controller> controlador_;
    Ref<ICoreWebView2> webview_;
    std::wstring origem_;  // the page server's origin, once navigated there
    std::wstring idScript_;  // the document script now in place
    bool paginaPropria_ = false;  // HTML set by us (no origin of its own)
    std::function<void(const std::string&)> aoReceber_;
};

}  // namespace wv2
