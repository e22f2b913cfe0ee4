// A stand-in WebView2 runtime for the host's tests under Wine, where the real
// one cannot run. It exports what the installed runtime's DLL exports to
// create an environment, records what the host asks of it, and lets the test
// raise the events a page would (messages, permission requests, navigations).
// It shares the host's own interface declarations, so it can check the host's
// behaviour but never the declarations' slot order.
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "plataforma/win32/webview2/interfaces.hpp"

using namespace wv2;

namespace {

// Each anotar appends its text and a semicolon, so a test compares the whole sequence, for example
// "mensagens=1;barra=0;". FalsoRegistro returns a pointer into this string, which holds only until
// the next anotar.
std::wstring registro;  // "evento;evento;..." in the order they happened
void anotar(const std::wstring& s) { registro += s + L";"; }

// COM has the caller free out-strings with CoTaskMemFree, so they come from CoTaskMemAlloc; the
// size adds one slot for the terminating null.
LPWSTR copiaCom(const std::wstring& s) {
    auto* p = static_cast<wchar_t*>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
    wcscpy(p, s.c_str());
    return p;
}

template <class I>
struct Objeto : I {
    // Declared after the interface's methods, so its slots come after theirs.
    virtual ~Objeto() = default;
    std::atomic<ULONG> refs{1};
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** s) override {
        *s = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG r = --refs;
        if (r == 0) delete this;
        return r;
    }
};

// Fills one interface slot with a method that only answers E_NOTIMPL, so each declaration still
// takes its place in the table, in order.
#define NAO_USADO(...) \
    HRESULT STDMETHODCALLTYPE __VA_ARGS__ override { return E_NOTIMPL; }

// Each put the host makes is logged as name=0 or name=1, in the order the calls come; the getters
// and the other settings are not implemented.
struct Ajustes : Objeto<ICoreWebView2Settings> {
    NAO_USADO(get_IsScriptEnabled(BOOL*))
    NAO_USADO(put_IsScriptEnabled(BOOL))
    NAO_USADO(get_IsWebMessageEnabled(BOOL*))
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL b) override { return anotar(L"mensagens=" + std::to_wstring(b)), S_OK; }
    NAO_USADO(get_AreDefaultScriptDialogsEnabled(BOOL*))
    NAO_USADO(put_AreDefaultScriptDialogsEnabled(BOOL))
    NAO_USADO(get_IsStatusBarEnabled(BOOL*))
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL b) override { return anotar(L"barra=" + std::to_wstring(b)), S_OK; }
    NAO_USADO(get_AreDevToolsEnabled(BOOL*))
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL b) override { return anotar(L"devtools=" + std::to_wstring(b)), S_OK; }
    NAO_USADO(get_AreDefaultContextMenusEnabled(BOOL*))
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL b) override { return anotar(L"menus=" + std::to_wstring(b)), S_OK; }
    NAO_USADO(get_AreHostObjectsAllowed(BOOL*))
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL b) override { return anotar(L"objetos=" + std::to_wstring(b)), S_OK; }
    NAO_USADO(get_IsZoomControlEnabled(BOOL*))
    NAO_USADO(put_IsZoomControlEnabled(BOOL))
};

// The host's handlers set cancelar through put_Cancel, and FalsoNavegacao reads it back once they
// have run.
struct ArgsNavegacao : Objeto<ICoreWebView2NavigationStartingEventArgs> {
    std::wstring uri;
    BOOL cancelar = FALSE;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* s) override { return *s = copiaCom(uri), S_OK; }
    NAO_USADO(get_IsUserInitiated(BOOL*))
    NAO_USADO(get_IsRedirected(BOOL*))
    NAO_USADO(get_RequestHeaders(void**))
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* b) override { return *b = cancelar, S_OK; }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL b) override { return cancelar = b, S_OK; }
};

// estado starts at estadoPadrao, so the test sees that default when a handler leaves the request
// alone.
struct ArgsPermissao : Objeto<ICoreWebView2PermissionRequestedEventArgs> {
    std::wstring uri;
    int tipo = 0, estado = estadoPadrao;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* s) override { return *s = copiaCom(uri), S_OK; }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(int* t) override { return *t = tipo, S_OK; }
    NAO_USADO(get_IsUserInitiated(BOOL*))
    HRESULT STDMETHODCALLTYPE get_State(int* e) override { return *e = estado, S_OK; }
    HRESULT STDMETHODCALLTYPE put_State(int e) override { return estado = e, S_OK; }
};

// With ehTexto false, TryGetWebMessageAsString fails with E_INVALIDARG and a null out-string,
// while the JSON form still returns the text in quotes, so oi becomes "oi".
struct ArgsMensagem : Objeto<ICoreWebView2WebMessageReceivedEventArgs> {
    std::wstring origem, texto;
    bool ehTexto = true;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* s) override { return *s = copiaCom(origem), S_OK; }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* s) override { return *s = copiaCom(L"\"" + texto + L"\""), S_OK; }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* s) override {
        if (!ehTexto) return *s = nullptr, E_INVALIDARG;
        return *s = copiaCom(texto), S_OK;
    }
};

// Holds each handler the host registers, with a reference of its own, for the Falso exports to
// invoke later; tokens are ignored and every remove_ is unimplemented.
struct WebView : Objeto<ICoreWebView2> {
    // This is a vector because both top-level and frame navigation handlers land here and each one
    // is invoked; the other events keep only the last handler registered.
    std::vector<IInicioNavegacao*> navegacao;
    IPedidoPermissao* permissao = nullptr;
    IMensagemRecebida* mensagem = nullptr;
    INovaJanela* novaJanela = nullptr;

    // Builds a new settings object on every call and passes its single reference to the caller.
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** s) override { return *s = new Ajustes, S_OK; }
    NAO_USADO(get_Source(LPWSTR*))
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR e) override { return anotar(L"navegar=" + std::wstring(e)), S_OK; }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR h) override { return anotar(L"html=" + std::wstring(h)), S_OK; }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(IInicioNavegacao* m, Token*) override {
        m->AddRef();
        navegacao.push_back(m);
        return S_OK;
    }
    NAO_USADO(remove_NavigationStarting(Token))
    NAO_USADO(add_ContentLoading(void*, Token*))
    NAO_USADO(remove_ContentLoading(Token))
    NAO_USADO(add_SourceChanged(void*, Token*))
    NAO_USADO(remove_SourceChanged(Token))
    NAO_USADO(add_HistoryChanged(void*, Token*))
    NAO_USADO(remove_HistoryChanged(Token))
    NAO_USADO(add_NavigationCompleted(void*, Token*))
    NAO_USADO(remove_NavigationCompleted(Token))
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(IInicioNavegacao* m, Token* t) override {
        return add_NavigationStarting(m, t);
    }
    NAO_USADO(remove_FrameNavigationStarting(Token))
    NAO_USADO(add_FrameNavigationCompleted(void*, Token*))
    NAO_USADO(remove_FrameNavigationCompleted(Token))
    NAO_USADO(add_ScriptDialogOpening(void*, Token*))
    NAO_USADO(remove_ScriptDialogOpening(Token))
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(IPedidoPermissao* m, Token*) override {
        m->AddRef();
        permissao = m;
        return S_OK;
    }
    NAO_USADO(remove_PermissionRequested(Token))
    NAO_USADO(add_ProcessFailed(void*, Token*))
    NAO_USADO(remove_ProcessFailed(Token))
    int scripts = 0;
    // Ids count from 1 for each WebView and are logged as script1=..., and the completion callback
    // gets that id before this call returns.
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR s, IScriptAdicionado* m) override {
        std::wstring id = std::to_wstring(++scripts);
        anotar(L"script" + id + L"=" + std::wstring(s));
        if (m) m->Invoke(S_OK, id.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
        return anotar(L"remover=" + std::wstring(id)), S_OK;
    }
    // Logs the script and completes at once with the JSON result null.
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR s, IScriptExecutado* m) override {
        anotar(L"executar=" + std::wstring(s));
        if (m) m->Invoke(S_OK, L"null");
        return S_OK;
    }
    NAO_USADO(CapturePreview(int, void*, void*))
    NAO_USADO(Reload())
    NAO_USADO(PostWebMessageAsJson(LPCWSTR))
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR s) override { return anotar(L"postar=" + std::wstring(s)), S_OK; }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(IMensagemRecebida* m, Token*) override {
        m->AddRef();
        mensagem = m;
        return S_OK;
    }
    NAO_USADO(remove_WebMessageReceived(Token))
    NAO_USADO(CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, void*))
    NAO_USADO(get_BrowserProcessId(UINT32*))
    NAO_USADO(get_CanGoBack(BOOL*))
    NAO_USADO(get_CanGoForward(BOOL*))
    NAO_USADO(GoBack())
    NAO_USADO(GoForward())
    NAO_USADO(GetDevToolsProtocolEventReceiver(LPCWSTR, void**))
    NAO_USADO(Stop())
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(INovaJanela* m, Token*) override {
        m->AddRef();
        novaJanela = m;
        return S_OK;
    }
    NAO_USADO(remove_NewWindowRequested(Token))
};

// This is the WebView of the latest controller. Every Falso export below goes through it, so a
// controller must exist first, and each export needs its own handler registered.
WebView* webviewAtual = nullptr;

struct Controlador : Objeto<ICoreWebView2Controller> {
    NAO_USADO(get_IsVisible(BOOL*))
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL b) override { return anotar(L"visivel=" + std::to_wstring(b)), S_OK; }
    NAO_USADO(get_Bounds(RECT*))
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
        return anotar(L"limites=" + std::to_wstring(r.right - r.left) + L"x" + std::to_wstring(r.bottom - r.top)), S_OK;
    }
    NAO_USADO(get_ZoomFactor(double*))
    NAO_USADO(put_ZoomFactor(double))
    NAO_USADO(add_ZoomFactorChanged(void*, Token*))
    NAO_USADO(remove_ZoomFactorChanged(Token))
    NAO_USADO(SetBoundsAndZoomFactor(RECT, double))
    HRESULT STDMETHODCALLTYPE MoveFocus(int) override { return anotar(L"foco"), S_OK; }
    NAO_USADO(add_MoveFocusRequested(void*, Token*))
    NAO_USADO(remove_MoveFocusRequested(Token))
    NAO_USADO(add_GotFocus(void*, Token*))
    NAO_USADO(remove_GotFocus(Token))
    NAO_USADO(add_LostFocus(void*, Token*))
    NAO_USADO(remove_LostFocus(Token))
    NAO_USADO(add_AcceleratorKeyPressed(void*, Token*))
    NAO_USADO(remove_AcceleratorKeyPressed(Token))
    NAO_USADO(get_ParentWindow(HWND*))
    NAO_USADO(put_ParentWindow(HWND))
    NAO_USADO(NotifyParentWindowPositionChanged())
    HRESULT STDMETHODCALLTYPE Close() override { return anotar(L"fechado"), S_OK; }
    // Adds a reference that the caller owns, as COM getters do.
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** w) override {
        webviewAtual->AddRef();
        return *w = webviewAtual, S_OK;
    }
};

struct Ambiente : Objeto<ICoreWebView2Environment> {
    // Logs whether the host passed a live window, then creates the WebView and the controller and
    // completes before this call returns. The controller's creation reference is dropped after the
    // callback, so only the references the host took keep it alive.
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND pai, ICriacaoControlador* m) override {
        anotar(pai && IsWindow(pai) ? L"controlador" : L"controlador-sem-janela");
        webviewAtual = new WebView;
        auto* c = new Controlador;
        m->Invoke(S_OK, c);
        c->Release();
        return S_OK;
    }
};

}  // namespace

// What the installed runtime's DLL exports for the loader.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL, int tipo, LPCWSTR pastaDados, IUnknown*, ICriacaoAmbiente* aoCriar) {
    // The buffer starts empty, so an unset variable logs args= with nothing after it.
    wchar_t args[2048] = L"";
    GetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", args, 2048);
    // A null data folder logs as an empty dados= field.
    anotar(L"ambiente tipo=" + std::to_wstring(tipo) + L" dados=" + (pastaDados ? pastaDados : L"") +
           L" args=" + args);
    // The environment is handed over before this call returns, and its creation reference is then
    // dropped, as with the controller.
    auto* a = new Ambiente;
    aoCriar->Invoke(S_OK, a);
    a->Release();
    return S_OK;
}

// The test's side: what happened, and events as a page would raise them.
extern "C" __declspec(dllexport) const wchar_t* FalsoRegistro() { return registro.c_str(); }

// Raises one navigation through every registered handler, in the order they were registered, with
// the same args object. It returns the cancel flag as the last handler left it.
extern "C" __declspec(dllexport) BOOL FalsoNavegacao(const wchar_t* uri) {
    auto* a = new ArgsNavegacao;
    a->uri = uri;
    for (auto* m : webviewAtual->navegacao) m->Invoke(webviewAtual, a);
    BOOL cancelada = a->cancelar;
    a->Release();
    return cancelada;
}

// Returns the state the permission handler set, or estadoPadrao when the handler left it alone.
extern "C" __declspec(dllexport) int FalsoPermissao(const wchar_t* uri, int tipo) {
    auto* a = new ArgsPermissao;
    a->uri = uri;
    a->tipo = tipo;
    webviewAtual->permissao->Invoke(webviewAtual, a);
    int estado = a->estado;
    a->Release();
    return estado;
}

// With ehTexto false, the handler's string read fails as it would for a non-string message.
extern "C" __declspec(dllexport) void FalsoMensagem(const wchar_t* origem, const wchar_t* texto, BOOL ehTexto) {
    auto* a = new ArgsMensagem;
    a->origem = origem;
    a->texto = texto;
    a->ehTexto = ehTexto;
    webviewAtual->mensagem->Invoke(webviewAtual, a);
    a->Release();
}

// The request always names the same outside address; the return value is whether the host's
// handler marked it handled.
extern "C" __declspec(dllexport) BOOL FalsoNovaJanela() {
    struct Args : Objeto<ICoreWebView2NewWindowRequestedEventArgs> {
        BOOL tratado = FALSE;
        HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* s) override { return *s = copiaCom(L"https://fora.invalid/"), S_OK; }
        NAO_USADO(put_NewWindow(ICoreWebView2*))
        NAO_USADO(get_NewWindow(ICoreWebView2**))
        HRESULT STDMETHODCALLTYPE put_Handled(BOOL b) override { return tratado = b, S_OK; }
    };
    auto* a = new Args;
    webviewAtual->novaJanela->Invoke(webviewAtual, a);
    BOOL t = a->tratado;
    a->Release();
    return t;
}
