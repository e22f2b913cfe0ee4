/*
 * Wraps a C++ function in a small COM object that implements one two-argument callback interface,
 * so WebView2 completions and events can call back into C++ code. QueryInterface answers only for
 * IUnknown and the interface id given as a template argument. The reference count starts at one
 * for the creator, and the object deletes itself when Release brings it to zero. Ref owns one COM
 * reference, can be moved but not copied, and releases it when destroyed. The aliases at the end
 * fix the interface, id and argument types for each callback in use.
 */
#pragma once
// A COM object for one WebView2 callback interface (an Invoke with two
// arguments), carrying a C++ function. Reference counted as COM wants; the
// creator holds the first reference.
#include <atomic>
#include <functional>

#include "plataforma/win32/webview2/interfaces.hpp"

namespace wv2 {

template <class I, const GUID& iid, class A, class B>
class Manipulador final : public I {
public:
    explicit Manipulador(std::function<HRESULT(A, B)> f) : f_(std::move(f)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** saida) override {
        if (!saida) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid)) {
            *saida = static_cast<I*>(this);
            // Each successful query adds a reference that the caller must later release.
            AddRef();
            return S_OK;
        }
        *saida = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG r = --refs_;
        // r is read before the delete, so returning it afterwards touches no member of the
        // destroyed object.
        if (r == 0) delete this;
        return r;
    }
    // With an empty function, Invoke just reports success.
    HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override { return f_ ? f_(a, b) : S_OK; }

private:
    // Starts at one because the creator holds the first reference, so wrapping a new Manipulador
    // in Ref needs no extra AddRef.
    std::atomic<ULONG> refs_{1};
    std::function<HRESULT(A, B)> f_;
};

// Holds one reference and releases it.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {}  // takes over a reference
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref& operator=(Ref&& o) noexcept {
        // Swapping gives the old pointer to o, whose destructor then releases it.
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() {
        if (p_) p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** saida() { return &p_; }  // for out parameters of a fresh Ref
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

using AoCriarAmbiente = Manipulador<ICriacaoAmbiente, IID_CriacaoAmbiente, HRESULT, ICoreWebView2Environment*>;
using AoCriarControlador = Manipulador<ICriacaoControlador, IID_CriacaoControlador, HRESULT, ICoreWebView2Controller*>;
using AoIniciarNavegacao =
    Manipulador<IInicioNavegacao, IID_InicioNavegacao, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using AoPedirPermissao =
    Manipulador<IPedidoPermissao, IID_PedidoPermissao, ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*>;
using AoReceberMensagem =
    Manipulador<IMensagemRecebida, IID_MensagemRecebida, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;
using AoPedirJanela =
    Manipulador<INovaJanela, IID_NovaJanela, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;
using AoAdicionarScript = Manipulador<IScriptAdicionado, IID_ScriptAdicionado, HRESULT, LPCWSTR>;
using AoExecutarScript = Manipulador<IScriptExecutado, IID_ScriptExecutado, HRESULT, LPCWSTR>;

}  // namespace wv2
