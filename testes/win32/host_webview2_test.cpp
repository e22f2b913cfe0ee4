// The web-view host against the stand-in runtime registered as if installed:
// the loader's registry lookup, environment and controller creation, the
// settings, the document script, navigation and permission rules, page
// messages and script evaluation.
#include "plataforma/win32/webview2/host_webview2.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "plataforma/win32/webview2/origem.hpp"

#include "testes/win32/pasta_programa.hpp"

namespace {

namespace fs = std::filesystem;

// Registers (or, with an empty path, removes) the installed runtime's folder
// the way the Edge updater does, for the current user.
void registrarRuntime(const fs::path& pasta) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wv2::chaveClienteRuntime, 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    if (pasta.empty()) {
        RegDeleteValueW(k, wv2::valorRuntime);
    } else {
        std::wstring v = pasta.wstring();
        RegSetValueExW(k, wv2::valorRuntime, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                       DWORD((v.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(k);
}

template <class F>
F doFalso(const char* nome) {
    HMODULE m = GetModuleHandleW(L"EmbeddedBrowserWebView.dll");
    return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, nome))) : nullptr;
}

std::wstring registro() { return doFalso<const wchar_t* (*)()>("FalsoRegistro")(); }
bool temEvento(const std::wstring& e) { return registro().find(e + L";") != std::wstring::npos; }

TEST(OrigemWebView2, ComparesOriginsNotTexts) {
    struct Caso {
        const wchar_t *endereco, *origem;
    } casos[] = {
        {L"http://127.0.0.1:5000/", L"http://127.0.0.1:5000"},
        {L"http://127.0.0.1:5000/voz.js?x=1", L"http://127.0.0.1:5000"},
        {L"HTTP://127.0.0.1:5000", L"http://127.0.0.1:5000"},
        {L"http://127.0.0.1:5000#a", L"http://127.0.0.1:5000"},
        {L"http://fora.invalid@127.0.0.1:5000/", L"http://127.0.0.1:5000"},
        {L"http://127.0.0.1:5000@fora.invalid/", L"http://fora.invalid"},
        {L"about:blank", L""},
        {L"data:text/html,oi", L""},
    };
    for (const auto& c : casos) EXPECT_EQ(wv2::origemDe(c.endereco), c.origem) << c.endereco;
}

TEST(CarregadorWebView2, WithoutARuntimeThereIsNothingToLoad) {
    registrarRuntime({});
    EXPECT_FALSE(wv2::pastaRuntimeInstalado());
    EXPECT_FALSE(wv2::carregarRuntime(pastaPrograma()));
}

class HostWebView2Teste : public ::testing::Test {
protected:
    void SetUp() override {
        registrarRuntime(pastaPrograma() / L"runtime_falso" / L"9.9.9.9");
        auto r = wv2::carregarRuntime(pastaPrograma());
        ASSERT_TRUE(r) << "the stand-in runtime was not found";
        ASSERT_NE(r->interno, nullptr);
        SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--use-fake-ui-for-media-stream");
        janela = std::make_unique<win32::JanelaWin32>(L"Quorvintel", 1000, 640);
        host = wv2::HostWebView2::criar(*janela, *r, {L"C:\\perfil\\WebView2", false});
        ASSERT_TRUE(host);
    }
    void TearDown() override { registrarRuntime({}); }

    std::unique_ptr<win32::JanelaWin32> janela;
    std::unique_ptr<wv2::HostWebView2> host;
};

TEST_F(HostWebView2Teste, CreatesTheControllerInTheWindowWithTheProfileAndSwitches) {
    EXPECT_TRUE(temEvento(L"ambiente tipo=0 dados=C:\\perfil\\WebView2 args=--use-fake-ui-for-media-stream"))
        << registro();
    EXPECT_TRUE(temEvento(L"controlador")) << registro();
    for (const wchar_t* e : {L"devtools=0", L"menus=0", L"mensagens=1", L"objetos=0", L"visivel=0"})
        EXPECT_TRUE(temEvento(e)) << e << " in " << registro();
    RECT r{};
    GetClientRect(janela->hwnd(), &r);
    EXPECT_TRUE(temEvento(L"limites=" + std::to_wstring(r.right) + L"x" + std::to_wstring(r.bottom))) << registro();
}

TEST_F(HostWebView2Teste, AddsTheDocumentScriptNavigatesAndRunsScripts) {
    host->scriptDeDocumento("window.velho = 1;");
    host->scriptDeDocumento("window.ponte = 1; // ação");
    host->navegar("http://127.0.0.1:5000/");
    host->avaliar("mostrarAvisos({\"a\":\"\\u003c\"})");
    EXPECT_TRUE(temEvento(L"script1=window.velho = 1;")) << registro();
    EXPECT_TRUE(temEvento(L"remover=1")) << "a later script replaces the earlier: " << registro();
    EXPECT_TRUE(temEvento(L"script2=window.ponte = 1; // ação")) << registro();
    EXPECT_TRUE(temEvento(L"navegar=http://127.0.0.1:5000/")) << registro();
    EXPECT_TRUE(temEvento(L"executar=mostrarAvisos({\"a\":\"\\u003c\"})")) << registro();
}

TEST_F(HostWebView2Teste, OnlyTheLaunchersOwnOriginMayBeNavigatedTo) {
    auto cancelada = doFalso<BOOL (*)(const wchar_t*)>("FalsoNavegacao");
    host->navegar("http://127.0.0.1:5000/");
    EXPECT_FALSE(cancelada(L"http://127.0.0.1:5000/"));
    EXPECT_FALSE(cancelada(L"http://127.0.0.1:5000/voz.js"));
    EXPECT_TRUE(cancelada(L"http://127.0.0.1:5001/"));
    EXPECT_TRUE(cancelada(L"https://fora.invalid/"));
    EXPECT_TRUE(cancelada(L"about:blank")) << "only our own HTML text may have no origin";
    EXPECT_TRUE(doFalso<BOOL (*)()>("FalsoNovaJanela")()) << "pop-up windows are swallowed";

    host->definirHTML("<p>página</p>");
    EXPECT_TRUE(temEvento(L"html=<p>página</p>")) << registro();
    EXPECT_FALSE(cancelada(L"about:blank"));
    EXPECT_TRUE(cancelada(L"https://fora.invalid/"));
}

TEST_F(HostWebView2Teste, TheMicrophoneIsGrantedToOurOriginOnly) {
    auto pedir = doFalso<int (*)(const wchar_t*, int)>("FalsoPermissao");
    EXPECT_EQ(pedir(L"http://127.0.0.1:5000/", wv2::permissaoMicrofone), wv2::estadoNegar) << "before any page";
    host->navegar("http://127.0.0.1:5000/");
    EXPECT_EQ(pedir(L"http://127.0.0.1:5000/", wv2::permissaoMicrofone), wv2::estadoPermitir);
    EXPECT_EQ(pedir(L"http://127.0.0.1:5000/", wv2::permissaoCamera), wv2::estadoNegar);
    EXPECT_EQ(pedir(L"http://127.0.0.1:5001/", wv2::permissaoMicrofone), wv2::estadoNegar);
    EXPECT_EQ(pedir(L"https://fora.invalid/", wv2::permissaoMicrofone), wv2::estadoNegar);
}

TEST_F(HostWebView2Teste, PageMessagesFromOurOriginReachTheCore) {
    std::vector<std::string> recebidas;
    host->aoReceber([&](const std::string& t) { recebidas.push_back(t); });
    host->navegar("http://127.0.0.1:5000/");
    auto enviar = doFalso<void (*)(const wchar_t*, const wchar_t*, BOOL)>("FalsoMensagem");
    enviar(L"http://127.0.0.1:5000/", L"{\"id\":\"1\",\"name\":\"lerConfig\",\"args\":[]}", TRUE);
    enviar(L"https://fora.invalid/", L"{\"id\":\"2\"}", TRUE);
    enviar(L"http://127.0.0.1:5000/", L"{\"id\":\"3\"}", FALSE);  // a JSON object, not a text
    EXPECT_EQ(recebidas, std::vector<std::string>{"{\"id\":\"1\",\"name\":\"lerConfig\",\"args\":[]}"});
}

// The last visibility the web view was told, or -1 when it never was.
int ultimaVisibilidade() {
    std::wstring r = registro();
    size_t i = r.rfind(L"visivel=");
    return i == std::wstring::npos ? -1 : r[i + 8] - L'0';
}

TEST_F(HostWebView2Teste, TheWebViewKnowsWhenTheWindowCanBeSeen) {
    EXPECT_EQ(ultimaVisibilidade(), 0) << "created before the window is shown: " << registro();
    struct Passo {
        const char* nome;
        std::function<void()> fazer;
        int visivel;
    } passos[] = {
        {"shown", [&] { janela->mostrar(); }, 1},
        {"hidden", [&] { janela->esconder(); }, 0},
        {"shown again", [&] { janela->mostrar(); }, 1},
        {"minimised", [&] { ShowWindow(janela->hwnd(), SW_MINIMIZE); }, 0},
        {"restored", [&] { ShowWindow(janela->hwnd(), SW_RESTORE); }, 1},
    };
    for (const auto& p : passos) {
        p.fazer();
        EXPECT_EQ(ultimaVisibilidade(), p.visivel) << p.nome << ": " << registro();
    }
}

TEST_F(HostWebView2Teste, ClosingClosesTheController) {
    host->fechar();
    EXPECT_TRUE(temEvento(L"fechado"));
}

}  // namespace
