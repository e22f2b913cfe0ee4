// The real Linux web-view host (Qt WebEngine under Xvfb) with the real
// bridge and settings bindings, driven by a test page served on loopback.
// One application, one window and one page serve every case: starting the
// browser is the expensive part.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/config.hpp"
#include "config/ligacoes.hpp"
#include "base/chamadas_pagina.hpp"
#include "base/estado.hpp"
#include "main/inicio.hpp"
#include "base/ponte.hpp"
#include "plataforma/posix/sistema_posix.hpp"
#include "plataforma/qt/desktop_qt.hpp"
#include "plataforma/qt/janela_qt.hpp"
#include "plataforma/qt/pagina_qt.hpp"
#include "plataforma/qt/switches_navegador.hpp"

namespace fs = std::filesystem;

namespace {

// The page stores every mostrarStatus argument in window.recebidos. It also calls lerConfig while
// still being parsed and sets window.cedo to the joined key list or to a rejection text. Setup
// waits for window.cedo to be defined, which marks both that the page loaded and that the early
// call settled.
const char* paginaTeste = R"HTML(<!doctype html>
<meta charset="utf-8"><title>teste</title>
<script>
  window.recebidos = [];
  function mostrarStatus(v) { window.recebidos.push(v); }
  // Made while the document is still being parsed, before the channel is up.
  lerConfig().then(function (c) { window.cedo = Object.keys(c).join(','); },
                   function (e) { window.cedo = 'rejeitado: ' + e; });
</script>
<body>teste</body>
)HTML";

// Everything the cases share, built once.
struct Ambiente {
    // Comes from mkdtemp and is removed at teardown. The settings and browser profile are placed
    // under it.
    fs::path raiz;
    // argc and argv live here rather than on the stack because DesktopQt receives them and lives
    // past SetUpTestSuite. nome is a writable array because argv holds char*.
    int argc = 1;
    char nome[16] = "testes_gui";
    char* argv[2] = {nome, nullptr};
    std::unique_ptr<qt::DesktopQt> desktop;
    SistemaPosix sistema;
    // The bindings capture estado and sistema by reference, so these must outlive ponte, which
    // teardown resets first.
    Estado estado;
    std::unique_ptr<JanelaWeb> janela;
    std::unique_ptr<ponte::Ponte> ponte;
    httplib::Server servidor;
    std::thread servindo;
    // Set by bind_to_any_port. Both the first navigation and the one in
    // NavegacaoParaOutraOrigemERecusada use it.
    int porta = 0;
    std::vector<std::string> eventos;  // what the test bindings saw, in order
};
// Allocated in SetUpTestSuite and deleted in TearDownTestSuite, so every case reaches the shared
// objects through it.
Ambiente* amb = nullptr;

// Downcasts to reach members only the Qt window has (pagina, widget, esconder, mostrar).
qt::JanelaQt& janelaQt() { return static_cast<qt::JanelaQt&>(*amb->janela); }

// Runs the event loop until `pronto` holds or 15 s pass.
template <class F>
bool esperar(F pronto) {
    // Each round pumps events for at most 20 ms, so pronto is checked again shortly after any
    // event. The loop gives up once 15000 ms have passed.
    QElapsedTimer t;
    t.start();
    while (!pronto()) {
        if (t.elapsed() > 15000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Evaluates `expressao` in the page, independently of the bridge, and waits for its value.
QVariant js(const QString& expressao) {
    // The runJavaScript callback is only delivered while esperar pumps the event loop. On time-out
    // the failure shows the expression and an empty QVariant is returned.
    QVariant resultado;
    bool veio = false;
    janelaQt().pagina()->runJavaScript(expressao, [&](const QVariant& v) {
        resultado = v;
        veio = true;
    });
    EXPECT_TRUE(esperar([&] { return veio; })) << expressao.toStdString();
    return resultado;
}

// Waits until the page expression is true.
bool esperarPagina(const QString& expressao) {
    // Each poll makes a fresh round trip to the page, so the expression is evaluated again after
    // every wait.
    return esperar([&] { return js(expressao).toBool(); });
}

// Reads the whole file as bytes. A missing file yields an empty string.
std::string lerArquivo(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// All cases share one Ambiente and one loaded page. SetUp only clears eventos, so page globals
// persist and each case resets the ones it uses, such as window.r.
class HostWebQt : public ::testing::Test {
protected:
    // The environment variables are set before DesktopQt and pastaDados run, so the config folder
    // and extra browser switches take effect from the start. The fake media device is what lets
    // the microphone case get a track under Xvfb.
    static void SetUpTestSuite() {
        amb = new Ambiente;
        // mkdtemp replaces the XXXXXX in place, which is why the template is a writable array and
        // not a literal.
        char modelo[] = "/tmp/quorvintel-gui-XXXXXX";
        amb->raiz = ::mkdtemp(modelo);
        // Settings, profile and autostart land in the temporary folder only.
        ::setenv("XDG_CONFIG_HOME", (amb->raiz / "config").c_str(), 1);
        ::setenv("QUORVINTEL_SWITCHES_EXTRAS", "--use-fake-device-for-media-stream", 1);

        amb->desktop = std::make_unique<qt::DesktopQt>(amb->argc, amb->argv, switchesNavegador);
        // Under the XDG_CONFIG_HOME set above, so the data folder, and with it launcher.json, is
        // inside the temporary folder.
        amb->estado.dados = pastaDados(amb->sistema);
        amb->estado.configAtual = carregarConfig(amb->sistema, amb->estado.dados);

        OpcoesJanela opcoes;
        opcoes.pastaPerfil = amb->estado.dados / "WebView2";
        opcoes.switchesNavegador = switchesNavegador;
        amb->janela = amb->desktop->criarJanela(opcoes);
        // ASSERT in a static void function only returns from it, so a missing window stops setup
        // here.
        ASSERT_TRUE(amb->janela);

        auto& estado = amb->estado;
        auto& sistema = amb->sistema;
        auto& eventos = amb->eventos;
        // The bridge is built on the window, and every binding below is registered before the
        // first navigation, so the page's early lerConfig call has something to reach.
        amb->ponte = std::make_unique<ponte::Ponte>(*amb->janela);
        auto& p = *amb->ponte;
        EXPECT_TRUE(p.registrar("lerConfig", [&estado] { return ligacao::lerConfig(estado); }));
        // Takes exactly four arguments. SalvarConfigComTresArgumentosRejeitaENaoMudaNada calls it
        // with three to trigger the arity refusal.
        EXPECT_TRUE(p.registrar("salvarConfig", [&estado, &sistema](std::string pasta, bool esconder, bool avisos, bool iniciar) {
            return ligacao::salvarConfig(estado, sistema, pasta, esconder, avisos, iniciar);
        }));
        // Runs a nested loop, as the folder dialog and the window move do.
        EXPECT_TRUE(p.registrar("modal", [&eventos] {
            // The nested loop quits after 300 ms. The events before and after it let
            // PromessaSoSeResolveDepoisQueAFuncaoRetornou check where the promise resolution
            // falls.
            eventos.push_back("modal começou");
            QEventLoop laco;
            QTimer::singleShot(300, &laco, &QEventLoop::quit);
            laco.exec();
            eventos.push_back("modal terminou");
        }));
        // Gives page scripts a way to report text back into eventos.
        EXPECT_TRUE(p.registrar("relatar", [&eventos](std::string texto) { eventos.push_back(texto); }));

        amb->servidor.Get("/", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(paginaTeste, "text/html; charset=utf-8");
        });
        // Binds only on loopback and returns the port chosen. listen_after_bind then blocks on its
        // own thread until stop().
        amb->porta = amb->servidor.bind_to_any_port("127.0.0.1");
        amb->servindo = std::thread([] { amb->servidor.listen_after_bind(); });
        while (!amb->servidor.is_running()) std::this_thread::yield();
        // Navigation starts only after is_running, so the first request finds the server
        // answering.
        amb->janela->navegar("http://127.0.0.1:" + std::to_string(amb->porta) + "/");
        ASSERT_TRUE(esperarPagina("window.cedo !== undefined"));
    }

    // The server is stopped and its thread joined first. ponte is reset before janela because it
    // was built on the window. remove_all takes an error_code so a failed removal does not throw
    // during teardown.
    static void TearDownTestSuite() {
        amb->servidor.stop();
        amb->servindo.join();
        amb->ponte.reset();
        amb->janela.reset();
        std::error_code ec;
        fs::remove_all(amb->raiz, ec);
        // The application object stays: Chromium cannot be started twice in one process.
        (void)amb->desktop.release();
        delete amb;
    }

    void SetUp() override { amb->eventos.clear(); }
};

// The window is frameless, 1000×640, cannot be resized and is centred on the primary screen. The
// web view fills it without a context menu, hiding and showing toggle visibility at once, and
// activation moves the focus into the view.
TEST_F(HostWebQt, JanelaSemMolduraTamanhoFixoCentrada) {
    QWidget* w = janelaQt().widget();
    ASSERT_TRUE(esperar([&] { return w->isVisible(); }));
    EXPECT_EQ(w->size(), QSize(1000, 640));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "the user cannot resize it";
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quorvintel"));
    QRect tela = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(w->geometry().center(), tela.center()) << "centred on the primary screen";

    auto* vista = w->findChild<QWebEngineView*>();
    ASSERT_NE(vista, nullptr);
    EXPECT_EQ(vista->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(vista->geometry(), QRect(QPoint(0, 0), w->size())) << "the page fills the window";

    janelaQt().esconder();
    EXPECT_FALSE(w->isVisible());
    janelaQt().mostrar();
    EXPECT_TRUE(w->isVisible());

    // Activation hands the keyboard to the page (Xvfb has no window manager
    // to activate windows, so the event is given directly).
    w->setFocus();
    // Focus is first moved off the view, so finding it inside the view afterwards can only come
    // from the activation event.
    vista->clearFocus();
    QEvent ativar(QEvent::WindowActivate);
    QApplication::sendEvent(w, &ativar);
    QWidget* foco = w->focusWidget();
    ASSERT_NE(foco, nullptr);
    EXPECT_TRUE(foco == vista || vista->isAncestorOf(foco));
}

// The call made before the channel existed still resolved rather than rejecting. The twelve keys
// arrive in alphabetical order.
TEST_F(HostWebQt, ChamadaFeitaAntesDoCanalNaoSePerde) {
    EXPECT_EQ(js("window.cedo").toString().toStdString(),
              "avisos,conta,esconder,iniciar,ok,pasta,versao,vozMic,vozModo,vozTecla,vozTeclaNome,vozVolume");
}

// The page's JSON.stringify of the result must equal the C++ serialisation of the same config, key
// for key, with the version string included.
TEST_F(HostWebQt, LerConfigDaOsDozeMembrosEmOrdem) {
    js("window.r = undefined; lerConfig().then(function (c) { window.r = JSON.stringify(c); })");
    ASSERT_TRUE(esperarPagina("window.r !== undefined"));
    auto esperado = json::escrever(json::Valor(ligacao::lerConfig(amb->estado)));
    EXPECT_EQ(js("window.r").toString().toStdString(), esperado);
    EXPECT_NE(esperado.find("\"versao\":\"" QUORVINTEL_VERSAO "\""), std::string::npos);
}

// A valid four-argument save resolves to false and writes '/jogo/antes' to launcher.json. The
// file's bytes and modification time are then recorded. The three-argument call must reject with
// the string 'function arguments mismatch' and leave the file, its time, the absence of
// launcher.json.novo and the in-memory Pasta all unchanged.
TEST_F(HostWebQt, SalvarConfigComTresArgumentosRejeitaENaoMudaNada) {
    js("window.r = undefined; salvarConfig('/jogo/antes', false, true, false)"
       ".then(function (v) { window.r = 'ok:' + v; }, function (e) { window.r = 'erro:' + e; })");
    ASSERT_TRUE(esperarPagina("window.r !== undefined"));
    ASSERT_EQ(js("window.r").toString(), QStringLiteral("ok:false"));
    fs::path arquivo = amb->estado.dados / "launcher.json";
    std::string antes = lerArquivo(arquivo);
    auto horaAntes = fs::last_write_time(arquivo);
    ASSERT_NE(antes.find("/jogo/antes"), std::string::npos);

    js("window.r = undefined; salvarConfig('/jogo/depois', true, false)"
       ".then(function (v) { window.r = 'ok:' + v; },"
       "      function (e) { window.r = typeof e + ':' + e; })");
    ASSERT_TRUE(esperarPagina("window.r !== undefined"));
    EXPECT_EQ(js("window.r").toString(), QStringLiteral("string:function arguments mismatch"));
    EXPECT_EQ(lerArquivo(arquivo), antes);
    EXPECT_EQ(fs::last_write_time(arquivo), horaAntes);
    EXPECT_FALSE(fs::exists(amb->estado.dados / "launcher.json.novo"));
    EXPECT_EQ(amb->estado.lerConfig([](const Config& c) { return c.Pasta; }), "/jogo/antes");
}

// The text contains a script end tag, a line separator, '&', a comment opener, a quote and a
// backslash. It must reach the page byte for byte, and the embedded script must never run, so
// window.quebrou stays unset.
TEST_F(HostWebQt, TextoComFimDeScriptChegaIntactoAPagina) {
    const std::string texto = "a</script><script>window.quebrou = 1</script>\u2028b&<!--c\"\\";
    js("window.recebidos = []");
    amb->ponte->chamarPagina(pagina::mostrarStatus(json::Objeto{{"t", texto}}));
    ASSERT_TRUE(esperarPagina("window.recebidos.length === 1"));
    EXPECT_EQ(js("window.recebidos[0].t").toString().toStdString(), texto);
    EXPECT_FALSE(js("window.quebrou === 1").toBool());
}

// The binding returns nothing, so the promise resolves with null. The third event must come after
// "modal terminou", which proves resolution waits for the nested loop to return.
TEST_F(HostWebQt, PromessaSoSeResolveDepoisQueAFuncaoRetornou) {
    js("modal().then(function (v) { relatar('resolvida com ' + v); })");
    ASSERT_TRUE(esperar([] { return amb->eventos.size() == 3; }));
    EXPECT_EQ(amb->eventos, (std::vector<std::string>{"modal começou", "modal terminou", "resolvida com null"}));
}

// 2000 tasks are dispatched from another thread, and each must run on the UI thread in the order
// it was sent. Every fourth iteration also sends a page call (i = 0, 4, …, 1996), which is 500
// pushes where entry k equals 4k.
TEST_F(HostWebQt, DespachoDeOutraThreadRodaNaUiEmOrdem) {
    constexpr int n = 2000;
    std::vector<int> ordem;
    // Atomic because a task dispatched to the wrong thread would write it from there.
    std::atomic<bool> foraDaUi{false};
    QThread* ui = QCoreApplication::instance()->thread();
    js("window.seq = []");
    std::thread produtor([&] {
        for (int i = 0; i < n; ++i) {
            amb->janela->despachar([&, i] {
                if (QThread::currentThread() != ui) foraDaUi = true;
                ordem.push_back(i);
            });
            if (i % 4 == 0) amb->ponte->chamarPagina("window.seq.push(" + std::to_string(i) + ")");
        }
    });
    // Joining first means all work is already queued. esperar then runs the loop that executes it.
    produtor.join();
    ASSERT_TRUE(esperar([&] { return ordem.size() == n; }));
    EXPECT_FALSE(foraDaUi);
    for (int i = 0; i < n; ++i) ASSERT_EQ(ordem[i], i);
    ASSERT_TRUE(esperarPagina("window.seq.length === 500"));
    EXPECT_TRUE(js("window.seq.every(function (v, i) { return v === i * 4; })").toBool());
}

// One of the joined page calls throws, one calls a missing function and one ends in a line
// comment. Each of the others must still run exactly once, and the comment must not swallow later
// code, giving 1,2,3 from the first task and 4 from the next.
TEST_F(HostWebQt, AvaliacoesJuntasRodamUmaVezCadaMesmoQuandoUmaFalha) {
    js("window.n = []; window.fim = false");
    // Queued together, these reach the page as one joined script.
    amb->janela->despachar([] {
        auto& p = *amb->ponte;
        p.chamarPagina("window.n.push(1)");
        p.chamarPagina("throw new Error('falhou')");
        p.chamarPagina("window.n.push(2)");
        p.chamarPagina("funcaoQueNaoExiste()");
        p.chamarPagina("window.n.push(3) // comentário no fim");
    });
    amb->janela->despachar([] { amb->ponte->chamarPagina("window.n.push(4)"); });
    // Dispatched last, so once window.fim is true every earlier task has reached the page.
    amb->janela->despachar([] { amb->ponte->chamarPagina("window.fim = true"); });
    ASSERT_TRUE(esperarPagina("window.fim === true"));
    EXPECT_EQ(js("window.n.join(',')").toString(), QStringLiteral("1,2,3,4"));
}

// getUserMedia for audio on the launcher's own origin resolves with one track and no permission
// prompt.
TEST_F(HostWebQt, MicrofoneSemPerguntaNaOrigemPropria) {
    js("window.r = undefined; navigator.mediaDevices.getUserMedia({audio: true})"
       ".then(function (s) { window.r = 'ok:' + s.getAudioTracks().length; },"
       "      function (e) { window.r = 'erro:' + e.name; })");
    ASSERT_TRUE(esperarPagina("window.r !== undefined"));
    EXPECT_EQ(js("window.r").toString(), QStringLiteral("ok:1"));
}

// A second server on another port is a different origin. A script redirect, a link click and an
// iframe toward it must all be refused, so pedidosFora stays 0 and the page keeps its own port.
TEST_F(HostWebQt, NavegacaoParaOutraOrigemERecusada) {
    std::atomic<int> pedidosFora{0};
    httplib::Server fora;
    fora.Get("/", [&](const httplib::Request&, httplib::Response& r) {
        ++pedidosFora;
        r.set_content("<title>fora</title>", "text/html");
    });
    int portaFora = fora.bind_to_any_port("127.0.0.1");
    std::thread servindo([&] { fora.listen_after_bind(); });
    while (!fora.is_running()) std::this_thread::yield();

    const QString outra = QStringLiteral("http://127.0.0.1:%1/").arg(portaFora);
    js("window.fica = 1; location.href = '" + outra + "'");
    js("var a = document.createElement('a'); a.href = '" + outra + "x'; document.body.appendChild(a); a.click()");
    js("var f = document.createElement('iframe'); f.src = '" + outra + "y'; document.body.appendChild(f)");
    // The host's own next navigation goes through; by then the refused ones
    // would long have reached the other server.
    js("window.cedo = undefined");
    amb->janela->navegar("http://127.0.0.1:" + std::to_string(amb->porta) + "/");
    EXPECT_TRUE(esperarPagina("window.cedo !== undefined"));
    EXPECT_EQ(pedidosFora, 0);
    EXPECT_EQ(janelaQt().pagina()->url().port(), amb->porta);
    // The second server is stopped and joined before fora and servindo go out of scope.
    fora.stop();
    servindo.join();
}

// The work is queued before rodar starts, so it runs inside rodar's loop and ends it.
TEST_F(HostWebQt, TerminarPorDespachoEncerraOLaco) {
    amb->janela->despachar([] { amb->janela->terminar(); });
    amb->janela->rodar();  // returns only because the dispatched work ended it
    SUCCEED();
}

// Last: the page is replaced by the fall-back text, which keeps the bindings.
TEST_F(HostWebQt, PaginaDeTextoTemAsLigacoes) {
    // This case is last because the other cases rely on paginaTeste globals such as mostrarStatus
    // and window.recebidos.
    amb->janela->definirHTML(
        "<!doctype html><meta charset=utf-8><script>"
        "lerConfig().then(function (c) { relatar('texto:' + c.versao); });"
        "</script>");
    // SetUp cleared eventos, so one entry can only be the report from this page.
    ASSERT_TRUE(esperar([] { return amb->eventos.size() == 1; }));
    EXPECT_EQ(amb->eventos[0], "texto:" QUORVINTEL_VERSAO);
}

}  // namespace
