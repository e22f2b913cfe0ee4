// A whole launcher over fakes (window, tray, secret store, game start) and a
// real service on loopback: start-up, the UI loop and shutdown, with tasks
// caught in the middle of their work.
#include "main/launcher.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "apoio/area_patch.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/transporte.hpp"
#include "plataforma/textos.hpp"
#include "plataforma/posix/posix.hpp"
#include "plataforma/teste/abridor_falso.hpp"
#include "plataforma/teste/cofre_falso.hpp"
#include "plataforma/teste/desktop_falso.hpp"
#include "plataforma/teste/processos_falso.hpp"
#include "plataforma/teste/sistema_falso.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Polls `condicao` for up to 10 s; the work it waits for is on other threads.
template <class F>
bool esperarQue(F condicao) {
    for (int i = 0; i < 1000; ++i) {
        if (condicao()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condicao();
}

struct LauncherTeste : ::testing::Test {
    LauncherTeste()
        : area([this](httplib::Server& srv) {
              // The login stalls like a service that never answers; polls
              // and status queries answer at once.
              srv.Post("/launcher_api.php", [this](const httplib::Request& req, httplib::Response& res) {
                  if (req.get_param_value("acao") == "login") {
                      loginsRecebidos++;
                      area.s.esperarAteEncerrar(30s);
                  }
                  res.set_content(R"({"ok":false})", "application/json");
              });
              srv.Get("/launcher_api.php", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content(R"({"ok":true,"avisos":[],"farm":[]})", "application/json");
              });
          }) {
        sistema.aplicacoes = tmp / "config";
        sistema.temporaria = tmp / "tmp";
        sistema.exe = tmp / "bin/QuorvintelLauncher";
        escreverArquivo(sistema.exe, "launcher");
        escreverArquivo(jogo / "system/qz.exe", "cliente");
        escreverArquivo(jogo / "dados.bin", "velho");
        escreverArquivo(tmp / "config/Quorvintel/launcher.json", R"({"pasta":)" + json::escrever(jogo.string()) + "}");
        // A 1 GiB "dados.bin" that streams for as long as the test lasts.
        area.publicar("dados.bin", "", AreaPatch::Modo::semFim);
        area.manifest = R"({"versao":"1","arquivos":[{"caminho":"dados.bin","tamanho":1073741824,"sha256":")" +
                        std::string(64, 'a') + R"("}]})";
    }

    // Starts the launcher with its UI loop on a thread of its own.
    void iniciar() {
        launcher = std::make_unique<Launcher>(plataforma, Switches{}, OpcoesLauncher{area.base(), ""});
        ASSERT_TRUE(launcher->criado());
        launcher->iniciar();
        laco = std::thread([this] { launcher->rodar(); });
    }
    // Runs a binding as the page would, on the UI thread.
    void chamar(const std::string& nome, const std::string& argumentos) {
        desktop.janela->despachar([this, nome, argumentos] { desktop.janela->chamar(nome, argumentos); });
    }
    // Closes the window, then shuts the launcher down; gives how long the
    // shutdown itself took.
    std::chrono::steady_clock::duration fechar() {
        desktop.janela->despachar([this] { desktop.janela->fechar(); });
        laco.join();
        auto inicio = std::chrono::steady_clock::now();
        launcher->encerrar();
        return std::chrono::steady_clock::now() - inicio;
    }

    void TearDown() override {
        if (laco.joinable()) {
            desktop.janela->terminar();
            laco.join();
        }
        launcher.reset();
    }

    PastaTemporaria tmp;
    fs::path jogo = tmp / "jogo";
    std::atomic<int> loginsRecebidos{0};
    AreaPatch area;
    DesktopFalso desktop;
    SistemaFalso sistema;
    ProcessosFalso processos;
    AbridorFalso abridor;
    CofreFalso cofre;
    RelogioReal relogio;
    Plataforma plataforma{desktop, sistema, disco::doSistema(), processos, abridor, cofre, relogio, transporteReal()};
    std::unique_ptr<Launcher> launcher;
    std::thread laco;
};

// Each row leaves a different task in the middle of its work; closing the
// window must stop and join them all promptly, whatever they wait on.
TEST_F(LauncherTeste, FecharNoMeioDeUmaTarefaTerminaLogoEJuntaTudo) {
    struct Caso {
        const char* nome;
        std::function<void(LauncherTeste&)> comecar;
        std::function<bool(LauncherTeste&)> emAndamento;
    };
    const Caso casos[] = {
        {"download", [](LauncherTeste& t) { t.chamar("iniciarPatch", "[false]"); },
         [](LauncherTeste& t) { return fs::exists(t.jogo / "dados.bin.baixando"); }},
        {"login", [](LauncherTeste& t) { t.chamar("entrar", R"(["fulano","segredo"])"); },
         [](LauncherTeste& t) { return t.loginsRecebidos.load() > 0; }},
        {"jogo", [](LauncherTeste& t) { t.chamar("jogar", "[]"); },
         [](LauncherTeste& t) { return t.abridor.processos.size() == 1; }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        loginsRecebidos = 0;
        abridor.processos.clear();
        iniciar();
        c.comecar(*this);
        ASSERT_TRUE(esperarQue([&] { return c.emAndamento(*this); }));

        auto duracao = fechar();
        // Far below every wait involved (a 30 s login, a stalled download, a
        // game that never ends): only a real stop ends them this soon.
        EXPECT_LT(duracao, 3s);
        EXPECT_EQ(launcher->tarefas().quantas(), 0u);
        EXPECT_FALSE(fs::exists(jogo / "dados.bin.baixando"));
        EXPECT_EQ(lerArquivo(jogo / "dados.bin"), "velho");
        EXPECT_EQ(desktop.bandeja->removido, 1);
        launcher.reset();
    }
}

TEST_F(LauncherTeste, SemNavegadorAvisaESaiComZero) {
    desktop.comNavegador = false;
    EXPECT_EQ(rodarLauncher({"launcher"}, plataforma, {area.base(), ""}), 0);
    ASSERT_EQ(desktop.avisos.size(), 1u);
    EXPECT_EQ(desktop.avisos[0], textosSistema().semNavegador);  // names this system's web view
    EXPECT_EQ(desktop.bandeja, nullptr) << "no tray icon is left behind";
}

TEST_F(LauncherTeste, OutraInstanciaSaiAntesDeLerAsConfiguracoes) {
    desktop.instanciaLivre = false;
    EXPECT_EQ(rodarLauncher({"launcher", "--atualizado", "--bandeja"}, plataforma, {area.base(), ""}), 0);
    EXPECT_EQ(desktop.pedidosInstancia, std::vector<bool>{true});
    EXPECT_EQ(desktop.janela, nullptr);
    EXPECT_FALSE(fs::exists(tmp / "config/Quorvintel/WebView2"));
}

TEST_F(LauncherTeste, ArranqueRegistraAsQuatorzeLigacoesENavega) {
    iniciar();
    const std::string& script = desktop.janela->scriptDocumento;
    size_t pos = 0;
    for (const char* nome : {"arrastar", "minimizar", "fechar", "lerConfig", "salvarConfig", "entrar", "vozChamar",
                             "capturarTecla", "salvarVoz", "sairConta", "procurarPasta", "pedirStatus", "jogar",
                             "iniciarPatch"}) {
        size_t achou = script.find(std::string("\"") + nome + "\"", pos);
        ASSERT_NE(achou, std::string::npos) << nome << " missing or out of order";
        pos = achou;
    }
    ASSERT_EQ(desktop.janela->enderecos.size(), 1u);
    EXPECT_EQ(desktop.janela->enderecos[0].rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_EQ(desktop.opcoes.pastaPerfil, tmp / "config/Quorvintel/WebView2");
    EXPECT_EQ(desktop.bandeja->mostrado, 1);
    EXPECT_LT(fechar(), 3s);
}

}  // namespace
