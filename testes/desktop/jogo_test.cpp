/*
 * Tests jogar, which checks the game folder and starts the client qz.exe. When EsconderAoJogar is
 * set, it also hides the window until the client ends. JogoTeste feeds it a fake opener and
 * counted tasks. Each client's waiting task posts to the host's UI queue, so its effects appear
 * only after tarefas.juntar() and host.drenar(). JogoRealTeste uses the system opener with shell
 * scripts as the client. It checks the working folder, inherited descriptors, start-failure
 * messages, and Windows programs started through wine.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <fstream>

#include "host_registro.hpp"
#include "base/estado.hpp"
#include "main/jogo.hpp"
#include "pasta_temporaria.hpp"
#include "plataforma/teste/abridor_falso.hpp"
#include "plataforma/posix/posix.hpp"
#include "plataforma/textos.hpp"
#include "tarefas_teste.hpp"

namespace fs = std::filesystem;

namespace {

// Counts code points: each byte that is not a continuation byte (10xxxxxx) starts one, so "ção" is
// 5 bytes but 3 characters.
size_t utf8Caracteres(const std::string& s) {
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct JogoTeste : ::testing::Test {
    PastaTemporaria tmp;
    Estado estado;
    HostRegistro host;
    AbridorFalso processos;
    TarefasTeste tarefas;

    void SetUp() override {
        tmp.escrever("jogo/system/qz.exe", "x");
        estado.configAtual.Pasta = (tmp.raiz / "jogo").string();
        estado.configAtual.EsconderAoJogar = true;
    }
    Resultado<std::string> jogar() { return ::jogar(estado, host, processos, tarefas.iniciar()); }
    // Ends started client `i`, waits for its task and runs what it dispatched.
    void terminarJogo(size_t i) {
        // Join comes before drain because the waiting task posts its results to the host queue.
        // Draining earlier would find nothing.
        processos.processos.at(i)->terminar();
        tarefas.juntar();
        host.drenar();
    }
};

TEST_F(JogoTeste, RecusasAntesDeAbrir) {
    fs::create_directories(tmp.raiz / "pasta_qz/system/qz.exe");
    struct Caso {
        const char* nome;
        std::string pasta;
        bool patch;
        std::string msg;
    };
    const std::string msgSemJogo(textosSistema().semJogo);
    // A qz.exe that is a folder counts as no client. The missing-client check comes first: during
    // a patch, a folder without a client still reports semJogo, and only a valid folder gets
    // msgPatchRodando.
    const Caso casos[] = {
        {"pasta vazia", "", false, msgSemJogo},
        {"sem cliente", (tmp.raiz / "nada").string(), false, msgSemJogo},
        {"qz.exe é pasta", (tmp.raiz / "pasta_qz").string(), false, msgSemJogo},
        {"sem cliente durante patch", (tmp.raiz / "nada").string(), true, msgSemJogo},
        {"patch rodando", (tmp.raiz / "jogo").string(), true, msgPatchRodando},
    };
    for (const auto& c : casos) {
        estado.configAtual.Pasta = c.pasta;
        estado.patchRodando = c.patch ? 1 : 0;
        auto r = jogar();
        ASSERT_FALSE(r.ok()) << c.nome;
        EXPECT_EQ(r.erro().texto(), c.msg) << c.nome;
    }
    EXPECT_TRUE(processos.aberturas.empty());
    EXPECT_TRUE(host.eventos.empty());
    EXPECT_EQ(estado.janelaEscondida, 0);
}

TEST_F(JogoTeste, FalhaAoAbrirDeixaAJanelaComoEstava) {
    // A start error is shown after the naoAbriu text. A cancellation, even wrapped with a prefix,
    // becomes the administrador text alone.
    const std::pair<Erro, std::string> casos[] = {
        {Erro::simples("a causa."), std::string(textosSistema().naoAbriu) + "a causa."},
        {errCancelado.comPrefixo("ShellExecuteExW: "), std::string(textosSistema().administrador)},
    };
    for (const auto& [erro, msg] : casos) {
        processos.erro = erro;
        auto r = jogar();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.erro().texto(), msg);
    }
    EXPECT_TRUE(host.eventos.empty());
    // No waiting task starts when the client did not open.
    EXPECT_EQ(tarefas.iniciadas, 0u);
    EXPECT_TRUE(host.visivel);
}

TEST_F(JogoTeste, EscondeDuranteOJogoEVoltaNoFim) {
    auto r = jogar();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, "ok");
    ASSERT_EQ(processos.aberturas.size(), 1u);
    EXPECT_EQ(processos.aberturas[0].arquivo, tmp.raiz / "jogo/system/qz.exe");
    EXPECT_EQ(processos.aberturas[0].pasta, tmp.raiz / "jogo/system");
    // The window is already hidden when jogar returns, before any drain, and no wake item is
    // queued yet.
    EXPECT_FALSE(host.visivel);
    EXPECT_EQ(estado.janelaEscondida, 1);
    host.drenar();
    EXPECT_EQ(host.eventos, std::vector<std::string>{"esconder"});
    EXPECT_FALSE(estado.filaDespertar.tentarTirar());

    // Ending the client shows the window before telling the page, clears janelaEscondida and
    // queues one wake item.
    terminarJogo(0);
    EXPECT_EQ(host.eventos, (std::vector<std::string>{"esconder", "mostrar", "jogoFechou()"}));
    EXPECT_TRUE(host.visivel);
    EXPECT_EQ(estado.janelaEscondida, 0);
    EXPECT_TRUE(estado.filaDespertar.tentarTirar());
}

TEST_F(JogoTeste, SemEsconderAJanelaNuncaMuda) {
    estado.configAtual.EsconderAoJogar = false;
    ASSERT_TRUE(jogar().ok());
    terminarJogo(0);
    EXPECT_EQ(host.eventos, std::vector<std::string>{"jogoFechou()"});
    // The wake item is queued even though the window never hid.
    EXPECT_TRUE(estado.filaDespertar.tentarTirar());
}

TEST_F(JogoTeste, OpcaoDesligadaDuranteOJogoDeixaEscondida) {
    ASSERT_TRUE(jogar().ok());
    // The option is read again when the client ends, so turning it off mid-game leaves the window
    // hidden.
    estado.configAtual.EsconderAoJogar = false;
    terminarJogo(0);
    EXPECT_EQ(host.eventos, (std::vector<std::string>{"esconder", "jogoFechou()"}));
    EXPECT_FALSE(host.visivel);
    EXPECT_EQ(estado.janelaEscondida, 1);
}

TEST_F(JogoTeste, CadaClienteTemSuaEspera) {
    estado.configAtual.EsconderAoJogar = false;
    ASSERT_TRUE(jogar().ok());
    ASSERT_TRUE(jogar().ok());
    processos.processos.at(1)->terminar();
    while (host.pendentes() == 0) std::this_thread::yield();
    host.drenar();
    EXPECT_EQ(host.eventos, std::vector<std::string>{"jogoFechou()"});
    terminarJogo(0);
    EXPECT_EQ(host.eventos, (std::vector<std::string>{"jogoFechou()", "jogoFechou()"}));
}

TEST_F(JogoTeste, UmLauncherQueFechaParaDeEsperarOJogo) {
    ASSERT_TRUE(jogar().ok());
    // Stopping the tasks while the client runs must drop its wait without posting jogoFechou() and
    // leave the task set empty.
    tarefas.parar();  // the game still runs
    host.drenar();
    EXPECT_EQ(host.eventos, std::vector<std::string>{"esconder"}) << "no jogoFechou() for a game that did not end";
    EXPECT_EQ(tarefas.conjunto->quantas(), 0u);
}

// The real start, with a stand-in client script.
struct JogoRealTeste : JogoTeste {
    std::unique_ptr<AbridorProgramas> sistema = abridorDoSistema();

    fs::path clienteScript(const std::string& corpo) {
        auto p = tmp.escrever("jogo/system/qz.exe", "#!/bin/sh\n" + corpo + "\n");
        ::chmod(p.c_str(), 0755);
        return p;
    }
    Resultado<std::string> jogarReal() { return ::jogar(estado, host, *sistema, tarefas.iniciar()); }
};

TEST_F(JogoRealTeste, ClienteRodaNaSuaPastaEOFimChegaAPagina) {
    // The script records its working folder and sleeps, so the window is still hidden when
    // checked.
    clienteScript("pwd > onde.txt; sleep 0.3");
    ASSERT_TRUE(jogarReal().ok());
    EXPECT_FALSE(host.visivel);
    tarefas.juntar();
    host.drenar();
    EXPECT_EQ(host.eventos, (std::vector<std::string>{"esconder", "mostrar", "jogoFechou()"}));
    std::ifstream onde(tmp.raiz / "jogo/system/onde.txt");
    std::string pwd;
    std::getline(onde, pwd);
    // Compared with the canonical path, so links inside the temp folder's path do not affect the
    // match.
    EXPECT_EQ(fs::path(pwd), fs::canonical(tmp.raiz / "jogo/system"));
}

TEST_F(JogoRealTeste, ClienteNaoHerdaDescritoresDoLauncher) {
    // A descriptor left inheritable (as the web view leaves some) must not reach the game.
    int origem = ::open("/dev/null", O_RDONLY);
    int fd = ::fcntl(origem, F_DUPFD, 100);  // high, so the child's own files never take its number
    ::close(origem);
    ASSERT_GE(fd, 100);
    // F_DUPFD leaves close-on-exec unset, so fd stays inheritable unless the start prevents it.
    // The script lists the descriptors the child actually got.
    clienteScript("ls /proc/self/fd > fds.txt");
    ASSERT_TRUE(jogarReal().ok());
    tarefas.juntar();
    std::ifstream lista(tmp.raiz / "jogo/system/fds.txt");
    std::vector<std::string> fds;
    for (std::string l; std::getline(lista, l);) fds.push_back(l);
    ::close(fd);
    EXPECT_EQ(std::count(fds.begin(), fds.end(), std::to_string(fd)), 0) << "fd " << fd << " inherited";
}

TEST_F(JogoRealTeste, InicioQueFalhaDizACausaEOQueFazer) {
    // Only the launcher's own folder on the search path: no "wine" to find.
    std::string antigo = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (tmp.raiz / "vazio").c_str(), 1);
    // Each case rewrites qz.exe so the start fails for a different reason. The expected message is
    // this prefix followed by the cause and what to do.
    const std::string antes(textosSistema().naoAbriu);
    struct Caso {
        const char* nome;
        std::string conteudo;
        mode_t modo;
        std::string msg;
    };
    const Caso casos[] = {
        {"sem permissão", "#!/bin/sh\nexit 0\n", 0644, "O qz.exe não tem permissão de execução. Rode chmod +x nele."},
        {"ELF estragado", "\x7f" "ELF lixo", 0755, "O qz.exe não é um programa válido aqui. Repare os arquivos."},
        {"interpretador ausente", "#!/nao/existe/sh\n", 0755,
         "Falta o programa que o qz.exe pede (veja a 1ª linha dele)."},
        {"Windows sem Wine", "MZ\x90\x00 programa", 0644, "O qz.exe é do Windows: instale o Wine para poder jogar."},
    };
    for (const auto& c : casos) {
        auto p = tmp.escrever("jogo/system/qz.exe", c.conteudo);
        ::chmod(p.c_str(), c.modo);
        auto r = jogarReal();
        ASSERT_FALSE(r.ok()) << c.nome;
        EXPECT_EQ(r.erro().texto(), antes + c.msg) << c.nome;
        // The page shows a play error's first 60 characters: the cause and the remedy must fit.
        EXPECT_LE(utf8Caracteres(r.erro().texto()), 60u) << c.nome;
    }
    ::setenv("PATH", antigo.c_str(), 1);
    EXPECT_TRUE(host.eventos.empty());
    EXPECT_TRUE(host.visivel);
}

TEST_F(JogoRealTeste, ProgramaWindowsPassaPeloWine) {
    // A stand-in "wine" first on the search path records what it was given.
    auto wine = tmp.escrever("bin/wine", "#!/bin/sh\necho \"$@\" > \"" + (tmp.raiz / "wine.txt").string() + "\"\n");
    ::chmod(wine.c_str(), 0755);
    std::string antigo = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((tmp.raiz / "bin").string() + ":" + antigo).c_str(), 1);
    tmp.escrever("jogo/system/qz.exe", "MZ\x90\x00 programa");
    auto r = jogarReal();
    ::setenv("PATH", antigo.c_str(), 1);
    ASSERT_TRUE(r.ok()) << r.erro().texto();
    tarefas.juntar();
    std::ifstream saida(tmp.raiz / "wine.txt");
    std::string linha;
    std::getline(saida, linha);
    EXPECT_EQ(linha, (tmp.raiz / "jogo/system/qz.exe").string());
}

}  // namespace
