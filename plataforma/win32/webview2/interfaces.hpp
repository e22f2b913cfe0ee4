/*
 * Declares by hand the WebView2 COM interfaces, the callback interfaces, the enums and the two
 * entry-point types that the launcher uses to drive the runtime. Runtime objects reach the code as
 * pointers to these structs, and each virtual call lands on the slot given by declaration order,
 * counting IUnknown's QueryInterface, AddRef and Release as slots 0 to 2. The callback interfaces,
 * each with a single Invoke in slot 3, are the ones the launcher implements and passes in. Each
 * IID constant sits just above the interface it identifies.
 */
#pragma once
// The part of the WebView2 binary interface the launcher uses, declared here
// from the published interface IDs and method order (no SDK header is used).
// Each interface lists every method up to the last one we call, in vtable
// order, because a COM call goes by slot position: a method we never call
// still holds its slot, and its parameters are then left loose (void*).
//
// Only a run against the real runtime on Windows can prove these slots right;
// the fake runtime of the tests shares these declarations.
#include <windows.h>
#include <unknwn.h>

namespace wv2 {

// The registration cookie that each add_ method fills and the matching remove_ takes by value. It
// has a single 64-bit field, so its layout matches the runtime's event token.
struct Token {
    INT64 valor;
};

// The host compares the kind against permissaoMicrofone only. It presets permissaoDesconhecida
// before get_PermissionKind, so a failed read is denied like any other kind.
enum TipoPermissao : int { permissaoDesconhecida = 0, permissaoMicrofone = 1, permissaoCamera = 2 };
// estadoPadrao leaves the decision to the runtime's own prompt. The host only ever writes
// estadoPermitir or estadoNegar.
enum EstadoPermissao : int { estadoPadrao = 0, estadoPermitir = 1, estadoNegar = 2 };

// Forward declarations, so the callback interfaces below can name these types before their full
// definitions.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;

// {4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}
inline constexpr GUID IID_CriacaoAmbiente = {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// The launcher implements this and passes it to either entry point. Invoke gets the outcome and,
// on success, the new environment.
struct ICriacaoAmbiente : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado, ICoreWebView2Environment* ambiente) = 0;
};

// {6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}
inline constexpr GUID IID_CriacaoControlador = {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// Passed to CreateCoreWebView2Controller. Invoke delivers the controller, which the host keeps
// with its own reference.
struct ICriacaoControlador : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado, ICoreWebView2Controller* controlador) = 0;
};

// {B96D755E-0319-4E92-A296-23436F46A1FC}
inline constexpr GUID IID_ICoreWebView2Environment = {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// Only one method is declared because it is the first in the interface: slot 3, right after
// IUnknown's three.
struct ICoreWebView2Environment : IUnknown {
    // pai is the window the controller is created in; the host passes its main window's handle.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND pai, ICriacaoControlador* aoCriar) = 0;
};

// {4D00C0D1-9434-4EB6-8078-8697A560334F}
inline constexpr GUID IID_ICoreWebView2Controller = {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
// Has 23 methods after IUnknown, running from slot 3 to get_CoreWebView2 at slot 25. The host
// calls put_IsVisible (4), put_Bounds (6), MoveFocus (12), Close (24) and get_CoreWebView2 (25).
struct ICoreWebView2Controller : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visivel) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visivel) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* limites) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT limites) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) = 0;
    // Event methods take a handler and a Token. Events the host never subscribes to keep a void*
    // handler, because only the slot matters.
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(void*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) = 0;
    // The reason is passed as a plain int; the host passes focoProgramatico when its window asks
    // for focus.
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(int motivo) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(void*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(void*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(void*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(void*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) = 0;
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
    // Called once by fechar, which then drops both the controller and the webview references.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // Hands out a new reference to the webview. The host receives it through Ref's out slot and
    // fails prender if it stays null.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) = 0;
};
// MoveFocus reason: the programmatic one.
inline constexpr int focoProgramatico = 0;

// {E562E4F0-D7FA-43AC-8D71-C05150499F00}
inline constexpr GUID IID_ICoreWebView2Settings = {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
// Each property takes a getter slot and then a setter slot. The host writes slot 6
// (put_IsWebMessageEnabled), 10 (put_IsStatusBarEnabled), 12 (put_AreDevToolsEnabled), 14
// (put_AreDefaultContextMenusEnabled) and 16 (put_AreHostObjectsAllowed), and reads nothing back.
struct ICoreWebView2Settings : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) = 0;
};

// Event arguments: reached only through the pointers the events hand over.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    // Every LPWSTR getter here hands the caller a text to free, which the host does through
    // tomarTexto.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* endereco) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL*) = 0;
    // Slot 8. Setting TRUE from the NavigationStarting or FrameNavigationStarting handler stops
    // that navigation before anything loads.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancelar) = 0;
};

// The host reads slots 3 and 4 (address and kind), then writes put_State at slot 7 within the same
// Invoke.
struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* endereco) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(int* tipo) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(int* estado) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_State(int estado) = 0;
};

// get_Source gives the sending document's address, which the host checks with permitida.
// TryGetWebMessageAsString at slot 5 fails when the page posted something other than a string.
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* origem) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* texto) = 0;
};

// put_Handled is slot 6; the two NewWindow methods are declared to keep that position.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* endereco) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL tratado) = 0;
};

// {9ADBE429-F36D-432B-9DDC-F8881FBD76E3}
inline constexpr GUID IID_InicioNavegacao = {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
// One callback shape serves both NavigationStarting and FrameNavigationStarting, so the host
// registers a single handler object for both events.
struct IInicioNavegacao : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) = 0;
};

// {15E1C6A3-C72A-4DF3-91D7-D097FBEC6BFD}
inline constexpr GUID IID_PedidoPermissao = {0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
// Invoke runs for each permission request. The host settles it within the call by writing State.
struct IPedidoPermissao : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*) = 0;
};

// {57213F19-00E6-49FA-8E07-898EA01ECBD2}
inline constexpr GUID IID_MensagemRecebida = {0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
// Invoke receives every message the page posts, from any frame. The host filters by source before
// using it.
struct IMensagemRecebida : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) = 0;
};

// {D4C185FE-C81C-4989-97AF-2D3FA7AB5651}
inline constexpr GUID IID_NovaJanela = {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
// Invoke runs before any pop-up opens; the host sets Handled and nothing else.
struct INovaJanela : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*) = 0;
};

// {B99369F3-9B11-47B5-BC6F-8E7895FCEA17}
inline constexpr GUID IID_ScriptAdicionado = {0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
// Invoke delivers the id that RemoveScriptToExecuteOnDocumentCreated later takes. The pointer is
// only lent for the call, so the host copies it into idScript_.
struct IScriptAdicionado : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado, LPCWSTR id) = 0;
};

// {49511172-CC67-4BCA-9923-137112F4C4CC}
inline constexpr GUID IID_ScriptExecutado = {0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
// Invoke would deliver the script's result as JSON text. The host passes a handler built from
// nullptr and never reads it.
struct IScriptExecutado : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT resultado, LPCWSTR json) = 0;
};

// {76ECEACB-0462-4D94-AC83-423A6793775E}
inline constexpr GUID IID_ICoreWebView2 = {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// The host's calls land at slots 3 (get_Settings), 5 (Navigate), 6 (NavigateToString), 7, 17 and
// 23 (the navigation, frame navigation and permission events), 27 to 29 (the script methods), 34
// (add_WebMessageReceived) and 44 (add_NewWindowRequested).
struct ICoreWebView2 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** ajustes) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR endereco) = 0;
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;
    // Each event takes an add_ slot and a remove_ slot, so leaving one event out would shift every
    // later method by two and send calls to the wrong method.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(IInicioNavegacao*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(void*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(void*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(void*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(void*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(Token) = 0;
    // Frames get the same origin check as the top document.
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(IInicioNavegacao*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(void*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(void*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(IPedidoPermissao*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(void*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(Token) = 0;
    // The script runs in each new document before that document's own scripts. Its id comes back
    // asynchronously through IScriptAdicionado.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script, IScriptAdicionado*) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
    // Runs in the current document; the outcome arrives later through IScriptExecutado.
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IScriptExecutado*) = 0;
    virtual HRESULT STDMETHODCALLTYPE CapturePreview(int, void*, void*) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
    // Declared to hold slots 32 and 33. The host sends to the page through ExecuteScript, not
    // through these.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR texto) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(IMensagemRecebida*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(Token) = 0;
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, void*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // The last method the host calls, at slot 44; declaring the interface up to here fixes every
    // earlier slot.
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(INovaJanela*, Token*) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(Token) = 0;
};

// The runtime's entry points: the SDK's loader DLL exports the first; the
// installed runtime's EmbeddedBrowserWebView.dll exports the second.
using CriarAmbienteComOpcoes = HRESULT(STDMETHODCALLTYPE*)(LPCWSTR pastaNavegador, LPCWSTR pastaDados,
                                                           IUnknown* opcoes, ICriacaoAmbiente* aoCriar);
using CriarAmbienteInterno = HRESULT(STDMETHODCALLTYPE*)(BOOL verificarInstancia, int tipoRuntime,
                                                         LPCWSTR pastaDados, IUnknown* opcoes,
                                                         ICriacaoAmbiente* aoCriar);

}  // namespace wv2
