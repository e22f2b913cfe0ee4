/*
 * Hosts a WebView2 controller inside the launcher's window and filters what the page may do. criar
 * starts environment creation and pumps this thread's messages until the controller step finishes.
 * prender then keeps the controller, applies settings, and registers handlers for navigation,
 * frame navigation, permission requests, web messages and new windows. Those handlers consult
 * origem_, which navegar sets, and paginaPropria_, which definirHTML sets, so the last of these
 * calls decides which addresses pass. Resizing, focus and visibility reach the controller through
 * callbacks installed on JanelaWin32.
 */
#include "plataforma/win32/webview2/host_webview2.hpp"

#include "plataforma/win32/texto.hpp"
#include "plataforma/win32/webview2/origem.hpp"

namespace wv2 {

namespace {

// Texts the runtime hands over are ours to free with CoTaskMemFree.
std::wstring tomarTexto(LPWSTR t) {
    // Null is read as an empty text. CoTaskMemFree still runs, and it ignores a null pointer.
    std::wstring s = t ? t : L"";
    CoTaskMemFree(t);
    return s;
}

}  // namespace

std::unique_ptr<HostWebView2> HostWebView2::criar(win32::JanelaWin32& janela, const Runtime& runtime,
                                                  const Opcoes& opcoes) {
    std::unique_ptr<HostWebView2> host(new HostWebView2);
    host->janela_ = &janela;
    // The callbacks write these flags and the loop below reads them. terminou ends the loop after
    // success or after a failure in either step.
    bool terminou = false, ok = false;
    HWND hwnd = janela.hwnd();
    HostWebView2* h = host.get();

    // Runs second. ok becomes true only when a controller arrives and prender installs everything;
    // otherwise criar returns null.
    Ref<AoCriarControlador> aoControlador(new AoCriarControlador([&](HRESULT r, ICoreWebView2Controller* c) {
        ok = SUCCEEDED(r) && c && h->prender(c, opcoes);
        terminou = true;
        return S_OK;
    }));
    // Runs first. On failure, a null environment, or a refused controller request, it ends the
    // wait at once instead of waiting for a controller callback.
    Ref<AoCriarAmbiente> aoAmbiente(new AoCriarAmbiente([&](HRESULT r, ICoreWebView2Environment* amb) {
        if (FAILED(r) || !amb || FAILED(amb->CreateCoreWebView2Controller(hwnd, aoControlador.get())))
            terminou = true;
        return S_OK;
    }));
    // A failure reported synchronously returns null without entering the message loop.
    if (FAILED(criarAmbiente(runtime, opcoes.pastaPerfil, aoAmbiente.get()))) return nullptr;

    // The runtime answers through this thread's messages.
    MSG m;
    // GetMessageW gives 0 on WM_QUIT and -1 on error, and either ends the loop. ok then stays
    // false unless the controller step already set it.
    while (!terminou && GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    if (!ok) return nullptr;
    return host;
}

HostWebView2::~HostWebView2() { fechar(); }

bool HostWebView2::prender(ICoreWebView2Controller* c, const Opcoes& opcoes) {
    // The callback's pointer is not ours. Taking a reference first keeps the controller alive
    // after the callback returns.
    c->AddRef();
    controlador_ = Ref<ICoreWebView2Controller>(c);
    if (FAILED(c->get_CoreWebView2(webview_.saida())) || !webview_) return false;

    Ref<ICoreWebView2Settings> ajustes;
    if (SUCCEEDED(webview_->get_Settings(ajustes.saida())) && ajustes) {
        ajustes->put_AreDevToolsEnabled(opcoes.depuracao);
        ajustes->put_AreDefaultContextMenusEnabled(opcoes.depuracao);
        // Web messages must stay on for funcaoEnvio's postMessage to reach WebMessageReceived.
        ajustes->put_IsWebMessageEnabled(TRUE);
        ajustes->put_AreHostObjectsAllowed(FALSE);
        ajustes->put_IsStatusBarEnabled(FALSE);
    }

    // One token variable receives every registration. No handler is removed in this code, so the
    // handlers stay for the webview's lifetime.
    Token t{};
    Ref<AoIniciarNavegacao> navegacao(
        new AoIniciarNavegacao([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* a) {
            LPWSTR uri = nullptr;
            a->get_Uri(&uri);
            // Any address that permitida rejects is cancelled before it loads, for example an
            // external link clicked in the page.
            if (!permitida(tomarTexto(uri))) a->put_Cancel(TRUE);
            return S_OK;
        }));
    webview_->add_NavigationStarting(navegacao.get(), &t);
    webview_->add_FrameNavigationStarting(navegacao.get(), &t);

    Ref<AoPedirPermissao> permissao(
        new AoPedirPermissao([this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* a) {
            LPWSTR uri = nullptr;
            int tipo = permissaoDesconhecida;
            a->get_Uri(&uri);
            a->get_PermissionKind(&tipo);
            std::wstring origem = origemDe(tomarTexto(uri));
            // A request is granted only when its origin equals the navigated origin and it asks
            // for the microphone. Everything else is denied outright rather than left to the
            // runtime's prompt, including requests made before navegar set origem_.
            bool nossa = !origem_.empty() && origem == origem_;
            a->put_State(nossa && tipo == permissaoMicrofone ? estadoPermitir : estadoNegar);
            return S_OK;
        }));
    webview_->add_PermissionRequested(permissao.get(), &t);

    Ref<AoReceberMensagem> mensagem(
        new AoReceberMensagem([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* a) {
            LPWSTR origem = nullptr, texto = nullptr;
            a->get_Source(&origem);
            // A message from another origin is dropped without notice. Accepted text is converted
            // to UTF-8 before it reaches aoReceber_.
            if (!permitida(tomarTexto(origem))) return S_OK;
            if (FAILED(a->TryGetWebMessageAsString(&texto))) return S_OK;  // not a text: not ours
            std::string s = win32::estreito(tomarTexto(texto));
            if (aoReceber_) aoReceber_(s);
            return S_OK;
        }));
    webview_->add_WebMessageReceived(mensagem.get(), &t);

    Ref<AoPedirJanela> janela(new AoPedirJanela([](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* a) {
        // Marking the request handled without supplying a NewWindow keeps the runtime from opening
        // a window of its own.
        a->put_Handled(TRUE);  // no pop-up windows
        return S_OK;
    }));
    webview_->add_NewWindowRequested(janela.get(), &t);

    janela_->definirEventos({[this](int, int) { ajustarTamanho(); },
                             [this] {
                                 if (controlador_) controlador_->MoveFocus(focoProgramatico);
                             },
                             [this](bool visivel) {
                                 if (controlador_) controlador_->put_IsVisible(visivel);
                             }});
    // Fits the view to the client area now; later resizes arrive through the first callback above.
    ajustarTamanho();
    // A launcher started in the tray has a page nobody sees until the window
    // is shown: it rests, its animations stopped, until then.
    controlador_->put_IsVisible(IsWindowVisible(janela_->hwnd()) && !IsIconic(janela_->hwnd()));
    return true;
}

bool HostWebView2::permitida(const std::wstring& endereco) const {
    std::wstring o = origemDe(endereco);
    // An address with an origin passes only when that origin equals origem_. Before any navegar,
    // origem_ is empty, so no non-empty origin can match.
    if (!o.empty()) return o == origem_;
    // Our own HTML text (the fall-back page) has no origin.
    return paginaPropria_ && (endereco == L"about:blank" || endereco.rfind(L"data:", 0) == 0);
}

void HostWebView2::ajustarTamanho() {
    // Nothing is sized before prender stores the controller or once the window handle is gone.
    if (!controlador_ || !janela_->hwnd()) return;
    RECT r{};
    GetClientRect(janela_->hwnd(), &r);
    controlador_->put_Bounds(r);
}

void HostWebView2::scriptDeDocumento(const std::string& script) {
    // The earlier script is removed by its id. The id arrives through the callback, so a call made
    // before that callback has run finds idScript_ empty and removes nothing.
    if (!idScript_.empty()) webview_->RemoveScriptToExecuteOnDocumentCreated(idScript_.c_str());
    idScript_.clear();
    Ref<AoAdicionarScript> feito(new AoAdicionarScript([this](HRESULT r, LPCWSTR id) {
        if (SUCCEEDED(r) && id) idScript_ = id;
        return S_OK;
    }));
    webview_->AddScriptToExecuteOnDocumentCreated(win32::largo(script).c_str(), feito.get());
}

void HostWebView2::navegar(const std::string& endereco) {
    std::wstring e = win32::largo(endereco);
    // Setting origem_ to this address's origin lets the handlers admit the page server. Clearing
    // paginaPropria_ means about:blank and data: addresses are refused from now on.
    origem_ = origemDe(e);
    paginaPropria_ = false;
    webview_->Navigate(e.c_str());
}

void HostWebView2::definirHTML(const std::string& html) {
    // Set before navigating, so that when this navigation starts, permitida already admits the
    // about:blank or data: address it produces.
    paginaPropria_ = true;
    webview_->NavigateToString(win32::largo(html).c_str());
}

void HostWebView2::avaliar(const std::string& script) {
    // The completion handler is built from nullptr; the script's result is never read.
    Ref<AoExecutarScript> feito(new AoExecutarScript(nullptr));
    webview_->ExecuteScript(win32::largo(script).c_str(), feito.get());
}

void HostWebView2::fechar() {
    // Closes before dropping both references. Because controlador_ is then null, a second fechar,
    // such as the destructor's after an explicit call, does nothing.
    if (controlador_) controlador_->Close();
    webview_ = Ref<ICoreWebView2>();
    controlador_ = Ref<ICoreWebView2Controller>();
}

}  // namespace wv2
