#include "plataforma/posix/posix.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "comum/arquivos.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

class ProcessoPosix : public Processo {
public:
    explicit ProcessoPosix(pid_t pid) : pid_(pid) {}

    // Looks every 100 ms whether the child ended, so a stop request is
    // seen promptly without a signal or a second thread.
    bool esperar(std::stop_token parar) override {
        while (!esperado_) {
            int st = 0;
            pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_ || (r < 0 && errno != EINTR)) {
                esperado_ = true;
                break;
            }
            std::unique_lock l(m_);
            cv_.wait_for(l, parar, std::chrono::milliseconds(100), [] { return false; });
            if (parar.stop_requested()) return false;
        }
        return true;
    }

private:
    pid_t pid_;
    bool esperado_ = false;
    std::mutex m_;
    std::condition_variable_any cv_;
};

// A Windows program starts with the "MZ" of its DOS header.
bool ehProgramaWindows(const fs::path& arquivo) {
    int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char cab[2] = {};
    ssize_t n = ::read(fd, cab, 2);
    ::close(fd);
    return n == 2 && cab[0] == 'M' && cab[1] == 'Z';
}

// The first executable "wine" on the search path, or empty.
fs::path acharWine() {
    const char* caminho = std::getenv("PATH");
    std::string lista = caminho ? caminho : "/usr/local/bin:/usr/bin:/bin";
    size_t ini = 0;
    while (ini <= lista.size()) {
        size_t fim = lista.find(':', ini);
        if (fim == std::string::npos) fim = lista.size();
        std::string pasta = lista.substr(ini, fim - ini);
        if (!pasta.empty() && pasta.front() == '/') {
            fs::path p = fs::path(pasta) / "wine";
            if (::access(p.c_str(), X_OK) == 0) return p;
        }
        ini = fim + 1;
    }
    return {};
}

// Why the client did not start and what to do, as one short sentence: the
// page shows only the first 60 characters of a play error.
Erro erroAoAbrir(int codigo) {
    switch (codigo) {
    case EACCES:
    case EPERM:
        return Erro::simples("O qz.exe não tem permissão de execução. Rode chmod +x nele.");
    case ENOEXEC:
        return Erro::simples("O qz.exe não é um programa válido aqui. Repare os arquivos.");
    case ENOENT:
        return Erro::simples("Falta o programa que o qz.exe pede (veja a 1ª linha dele).");
    case ETXTBSY:
        return Erro::simples("O qz.exe está sendo gravado. Espere e tente de novo.");
    case ENOMEM:
    case EAGAIN:
        return Erro::simples("Faltou memória para abrir o jogo. Feche outros programas.");
    default:
        return Erro::simples("O qz.exe não abriu (erro " + std::to_string(codigo) + ": " +
                             arquivos::textoDoSistema(codigo) + ").");
    }
}

Erro semWine() { return Erro::simples("O qz.exe é do Windows: instale o Wine para poder jogar."); }

class AbridorPosix : public AbridorProgramas {
public:
    Resultado<std::unique_ptr<Processo>> abrirComoDuploClique(const fs::path& arquivo, const fs::path& pasta) override {
        std::vector<std::string> args;
        if (ehProgramaWindows(arquivo)) {
            fs::path wine = acharWine();
            if (wine.empty()) return semWine();
            args.push_back(wine);
        }
        args.push_back(arquivo);

        posix_spawn_file_actions_t acoes;
        posix_spawnattr_t attr;
        posix_spawn_file_actions_init(&acoes);
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());
        // The game gets none of the launcher's descriptors beyond the standard three.
        posix_spawn_file_actions_addclosefrom_np(&acoes, 3);
        // The child starts with default signal handling and nothing blocked,
        // whatever the launcher's toolkit did to its own.
        sigset_t todos, nenhum;
        sigfillset(&todos);
        sigemptyset(&nenhum);
        posix_spawnattr_setsigdefault(&attr, &todos);
        posix_spawnattr_setsigmask(&attr, &nenhum);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int r = ::posix_spawn(&pid, argv[0], &acoes, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&acoes);
        posix_spawnattr_destroy(&attr);
        if (r != 0) return erroAoAbrir(r);
        return std::unique_ptr<Processo>(std::make_unique<ProcessoPosix>(pid));
    }
};

}  // namespace

std::unique_ptr<AbridorProgramas> abridorDoSistema() { return std::make_unique<AbridorPosix>(); }
