/*
 * Tests the single-instance guard. unicaInstancia runs first against scripted fake answers,
 * counting how often it takes the marker, calls the first copy and pauses. The system Instancia
 * from instanciaDoSistema then runs in a private temporary folder. Those tests check that only one
 * holder exists and that a call reaches the first copy's Unix socket. They also check that an
 * updated copy waits for an old process to let go, that a spawned program does not keep the
 * marker, and how the marker folder is chosen.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "pasta_temporaria.hpp"
#include "plataforma/instancia.hpp"
#include "plataforma/teste/instancia_falsa.hpp"

// Passed to posix_spawn so the spawned program gets this process's environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Without the updated flag, ocupado means another copy runs: it is called once and false stops
// this one. With the flag, each ocupado is followed by a 500 ms pause and another try. Four
// ocupado then tomado give 5 tries and 4 pauses. A copy that never lets go is tried 30 times with
// 30 pauses, and then this one continues anyway. tomado and indisponivel both continue at once.
TEST(UnicaInstancia, TentativasEPausas) {
    using M = Marcador;
    struct Caso {
        const char* nome;
        std::vector<Marcador> respostas;
        bool atualizado;
        bool continua;
        int tentativas, chamadas, pausas;
    };
    const Caso casos[] = {
        {"primeira", {M::tomado}, false, true, 1, 0, 0},
        {"atualizado sem outro", {M::tomado}, true, true, 1, 0, 0},
        {"segunda chama a primeira", {M::ocupado}, false, false, 1, 1, 0},
        {"sem marcador possível", {M::indisponivel}, false, true, 1, 0, 0},
        {"atualizado espera o velho", {M::ocupado, M::ocupado, M::ocupado, M::ocupado, M::tomado}, true, true, 5, 0, 4},
        {"atualizado desiste", {M::ocupado}, true, true, 30, 0, 30},
    };
    for (const auto& c : casos) {
        InstanciaFalsa f;
        f.respostas = c.respostas;
        EXPECT_EQ(unicaInstancia(c.atualizado, f), c.continua) << c.nome;
        EXPECT_EQ(f.tentativas, c.tentativas) << c.nome;
        EXPECT_EQ(f.chamadas, c.chamadas) << c.nome;
        EXPECT_EQ(int(f.pausas.size()), c.pausas) << c.nome;
        for (auto p : f.pausas) EXPECT_EQ(p, 500ms) << c.nome;
    }
}

// The real marker and call, in a folder of the test's own.
struct InstanciaPosixTeste : ::testing::Test {
    PastaTemporaria tmp;
    std::unique_ptr<Instancia> nova() { return instanciaDoSistema(tmp.raiz); }
};

// Counts attempts of a real instance.
struct Contadora : Instancia {
    Instancia& real;
    int tentativas = 0;
    // Forwards every call to the wrapped instance, so only the count of tomarMarcador calls is
    // added.
    explicit Contadora(Instancia& r) : real(r) {}
    Marcador tomarMarcador() override { ++tentativas; return real.tomarMarcador(); }
    void chamarPrimeira() override { real.chamarPrimeira(); }
    void dormir(std::chrono::milliseconds t) override { real.dormir(t); }
};

TEST_F(InstanciaPosixTeste, SoUmGuardaOMarcador) {
    // Each nova() is a temporary destroyed at the end of its statement, so the second ocupado
    // shows the hold outlasts the object that took it. A missing folder or an empty path gives
    // indisponivel.
    EXPECT_EQ(nova()->tomarMarcador(), Marcador::tomado);
    EXPECT_EQ(nova()->tomarMarcador(), Marcador::ocupado);
    EXPECT_EQ(instanciaDoSistema(tmp.raiz / "nao-existe")->tomarMarcador(), Marcador::indisponivel);
    EXPECT_EQ(instanciaDoSistema({})->tomarMarcador(), Marcador::indisponivel);
}

TEST_F(InstanciaPosixTeste, ChamadaChegaAoSoqueteDaPrimeira) {
    nova()->chamarPrimeira();  // nobody listens: returns quietly

    // Stands in for the first copy by listening on the call file's path in the same folder given
    // to instanciaDoSistema.
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un end{};
    end.sun_family = AF_UNIX;
    std::string caminho = (tmp.raiz / arquivoChamada).string();
    std::strcpy(end.sun_path, caminho.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&end), sizeof end), 0);
    ASSERT_EQ(::listen(s, 1), 0);
    nova()->chamarPrimeira();
    int c = ::accept(s, nullptr, nullptr);
    ASSERT_GE(c, 0);
    char buf[32] = {};
    // Reads at most 31 bytes into a zeroed buffer. A failed or empty read builds an empty string,
    // so the comparison fails instead of using a negative size.
    ssize_t n = ::recv(c, buf, sizeof buf - 1, 0);
    EXPECT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), pedidoMostrar);
    ::close(c);
    ::close(s);
}

TEST_F(InstanciaPosixTeste, AtualizadoEsperaOVelhoSair) {
    int canal[2];
    ASSERT_EQ(::pipe(canal), 0);
    pid_t velho = ::fork();
    // The child plays the old copy. It reports through the pipe whether it took the marker, keeps
    // it for about 2 s, then leaves with _exit so the copied test framework state is not torn
    // down.
    if (velho == 0) {
        char r = nova()->tomarMarcador() == Marcador::tomado ? '1' : '0';
        (void)!::write(canal[1], &r, 1);
        ::usleep(2000 * 1000);
        ::_exit(0);
    }
    char r = 0;
    // Waiting for the report ensures the marker is already held before the updated copy starts
    // trying.
    ASSERT_EQ(::read(canal[0], &r, 1), 1);
    ASSERT_EQ(r, '1');

    auto real = nova();
    Contadora cont(*real);
    auto antes = std::chrono::steady_clock::now();
    // With 500 ms pauses and a 2 s hold, the wait lasts at least 1500 ms over at least 4 tries.
    // Fewer than tentativasInstancia tries shows it got the marker rather than giving up.
    EXPECT_TRUE(unicaInstancia(true, cont));
    auto espera = std::chrono::steady_clock::now() - antes;
    EXPECT_GE(espera, 1500ms);
    EXPECT_GE(cont.tentativas, 4);
    EXPECT_LT(cont.tentativas, tentativasInstancia);
    // This process holds the marker now.
    EXPECT_EQ(nova()->tomarMarcador(), Marcador::ocupado);
    ::waitpid(velho, nullptr, 0);
    ::close(canal[0]);
    ::close(canal[1]);
}

TEST_F(InstanciaPosixTeste, ProgramaIniciadoNaoHerdaOMarcador) {
    int canal[2];
    ASSERT_EQ(::pipe(canal), 0);
    pid_t launcher = ::fork();
    // The launcher takes the marker, starts a 5 s sleep and sends its pid, or -1 if the marker or
    // the start failed. After the launcher is reaped, the parent must be able to take the marker
    // while that program still runs.
    if (launcher == 0) {
        pid_t filho = -1;
        if (nova()->tomarMarcador() == Marcador::tomado) {
            char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("5"), nullptr};
            if (::posix_spawn(&filho, argv[0], nullptr, nullptr, argv, environ) != 0) filho = -1;
        }
        (void)!::write(canal[1], &filho, sizeof filho);
        ::_exit(0);
    }
    pid_t filho = -1;
    ASSERT_EQ(::read(canal[0], &filho, sizeof filho), ssize_t(sizeof filho));
    ::waitpid(launcher, nullptr, 0);
    ASSERT_GT(filho, 0);
    // The launcher is gone while the program it started still runs.
    EXPECT_EQ(nova()->tomarMarcador(), Marcador::tomado);
    ::kill(filho, SIGKILL);
    ::close(canal[0]);
    ::close(canal[1]);
}

TEST_F(InstanciaPosixTeste, PastaDaSessaoOuTemporariaPropria) {
    const char* antigo = std::getenv("XDG_RUNTIME_DIR");
    std::string guardado = antigo ? antigo : "";
    auto sessao = tmp.raiz / "run";
    std::filesystem::create_directories(sessao);
    ::chmod(sessao.c_str(), 0700);
    auto aberta = tmp.raiz / "aberta";
    std::filesystem::create_directories(aberta);
    ::chmod(aberta.c_str(), 0777);
    auto temp = tmp.raiz / "tmp";
    std::filesystem::create_directories(temp);
    auto propria = temp / ("QuorvintelLauncher-" + std::to_string(::geteuid()));

    ::setenv("XDG_RUNTIME_DIR", sessao.c_str(), 1);
    // A session folder only its owner can enter is used as it is. A folder open to all, or no
    // variable at all, falls back to QuorvintelLauncher-<euid> under the given temp folder,
    // created with mode 0700.
    EXPECT_EQ(pastaInstancia(temp), sessao);
    ::setenv("XDG_RUNTIME_DIR", aberta.c_str(), 1);
    EXPECT_EQ(pastaInstancia(temp), propria);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(pastaInstancia(temp), propria);
    struct stat st{};
    ASSERT_EQ(::lstat(propria.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder of that name that is not ours to keep private is refused.
    ::chmod(propria.c_str(), 0777);
    EXPECT_EQ(pastaInstancia(temp), std::filesystem::path());
    // Restores the variable only if it was set. Otherwise the earlier unsetenv already left it as
    // found.
    if (antigo) ::setenv("XDG_RUNTIME_DIR", guardado.c_str(), 1);
}

}  // namespace
