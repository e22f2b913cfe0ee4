/*
 * Locates and loads a WebView2 runtime DLL and picks its environment-creation entry point.
 * carregarRuntime prefers WebView2Loader.dll beside the program and otherwise falls back to the
 * installed runtime, whose folder is read from the registry. The returned Runtime has exactly one
 * of its two function pointers set, and criarAmbiente dispatches on whichever one that is. A
 * module that is returned is not freed here.
 */
#include "plataforma/win32/webview2/carregador.hpp"

namespace wv2 {

namespace {

std::optional<std::wstring> lerValor(HKEY raiz) {
    // The buffer holds 2*MAX_PATH wide characters, and tamanho is in bytes as RegGetValueW
    // expects. A longer value makes the call fail, which counts as no runtime.
    wchar_t dados[MAX_PATH * 2];
    DWORD tamanho = sizeof dados;
    if (RegGetValueW(raiz, chaveClienteRuntime, valorRuntime, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY, nullptr, dados,
                     &tamanho) != ERROR_SUCCESS)
        return std::nullopt;
    // RRF_RT_REG_SZ makes the API terminate the string, so this stops at the value's end. An empty
    // value also counts as absent.
    std::wstring v(dados);
    if (v.empty()) return std::nullopt;
    return v;
}

HMODULE carregarDe(const std::filesystem::path& dll) {
    // Its own folder first for the runtime's dependencies, then the system's.
    return LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

template <class F>
F funcao(HMODULE m, const char* nome) {
    // The cast goes through void* so that the FARPROC is turned into the target function-pointer
    // type without a direct cast between two function-pointer types.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, nome)));
}

}  // namespace

std::optional<std::filesystem::path> pastaRuntimeInstalado() {
    for (HKEY raiz : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        if (auto v = lerValor(raiz)) return std::filesystem::path(*v);
    return std::nullopt;
}

std::filesystem::path dllRuntime(const std::filesystem::path& pastaRuntime) {
    // The x64 subfolder is fixed, so only the 64-bit build of the runtime is ever loaded from the
    // installed folder.
    return pastaRuntime / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
}

std::optional<Runtime> carregarRuntime(const std::filesystem::path& pastaPrograma) {
    auto loader = pastaPrograma / L"WebView2Loader.dll";
    // The loader is tried only when its file exists. If it loads but lacks the export, it is
    // released and the installed runtime is tried next.
    if (GetFileAttributesW(loader.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (HMODULE m = carregarDe(loader)) {
            auto f = funcao<CriarAmbienteComOpcoes>(m, "CreateCoreWebView2EnvironmentWithOptions");
            if (f) return Runtime{m, f, nullptr};
            FreeLibrary(m);
        }
    }
    auto pasta = pastaRuntimeInstalado();
    if (!pasta) return std::nullopt;
    HMODULE m = carregarDe(dllRuntime(*pasta));
    if (!m) return std::nullopt;
    auto f = funcao<CriarAmbienteInterno>(m, "CreateWebViewEnvironmentWithOptionsInternal");
    if (!f) {
        FreeLibrary(m);
        return std::nullopt;
    }
    return Runtime{m, nullptr, f};
}

HRESULT criarAmbiente(const Runtime& r, const std::wstring& pastaDados, ICriacaoAmbiente* aoCriar) {
    // Loader path: a null browser folder and null options leave the runtime choice and settings to
    // the loader.
    if (r.comOpcoes) return r.comOpcoes(nullptr, pastaDados.c_str(), nullptr, aoCriar);
    // The installed runtime, not a side-by-side one (type 0), and a check
    // for a browser process already serving this profile.
    return r.interno(TRUE, 0, pastaDados.c_str(), nullptr, aoCriar);
}

}  // namespace wv2
