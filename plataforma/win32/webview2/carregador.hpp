#pragma once
// Finding a WebView2 runtime without the SDK's static loader: the SDK's
// WebView2Loader.dll when one sits beside the program, else the installed
// Evergreen runtime, located through the Edge updater's registry record.
// That record and the runtime's internal export are not a public contract:
// a future runtime may move them, and the launcher then reports no runtime.
#include <filesystem>
#include <optional>
#include <string>

#include "plataforma/win32/webview2/interfaces.hpp"

namespace wv2 {

struct Runtime {
    HMODULE modulo = nullptr;
    CriarAmbienteComOpcoes comOpcoes = nullptr;  // from WebView2Loader.dll
    CriarAmbienteInterno interno = nullptr;      // from EmbeddedBrowserWebView.dll
};

// The Edge updater's client id of the WebView2 runtime, and the value that
// holds the installed runtime's folder (whose last part is its version).
inline constexpr const wchar_t* chaveClienteRuntime =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr const wchar_t* valorRuntime = L"EBWebView";

// The installed runtime's folder: machine-wide first, then per user, both in
// the 32-bit registry view where the updater writes.
std::optional<std::filesystem::path> pastaRuntimeInstalado();

// The DLL inside a runtime folder that creates environments.
std::filesystem::path dllRuntime(const std::filesystem::path& pastaRuntime);

// Loads a runtime, or nothing when this PC has none.
std::optional<Runtime> carregarRuntime(const std::filesystem::path& pastaPrograma);

// Starts creating an environment whose profile lives in `pastaDados`;
// `aoCriar` hears the outcome on the UI thread.
HRESULT criarAmbiente(const Runtime& r, const std::wstring& pastaDados, ICriacaoAmbiente* aoCriar);

}  // namespace wv2
