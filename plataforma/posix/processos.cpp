#include "plataforma/posix/posix.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "comum/arquivos.hpp"

namespace {

bool lerTudo(int fd, void* destino, size_t n) {
    auto* p = static_cast<char*>(destino);
    while (n > 0) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Double fork: the program runs as a grandchild in its own session, so it
// outlives this process and never becomes a zombie of it. A close-on-exec
// pipe brings back the errno of a failed exec; a clean exec closes it empty.
class ProcessosPosix : public Processos {
public:
    Status iniciarDesacoplado(const std::filesystem::path& programa,
                              const std::vector<std::string>& argumentos) override {
        std::vector<std::string> textos{programa.string()};
        textos.insert(textos.end(), argumentos.begin(), argumentos.end());
        std::vector<char*> argv;
        for (auto& t : textos) argv.push_back(t.data());
        argv.push_back(nullptr);

        int canal[2];
        if (::pipe2(canal, O_CLOEXEC) != 0) return falha(programa, errno);
        pid_t filho = ::fork();
        if (filho < 0) {
            int e = errno;
            ::close(canal[0]);
            ::close(canal[1]);
            return falha(programa, e);
        }
        if (filho == 0) {
            ::close(canal[0]);
            ::setsid();
            pid_t neto = ::fork();
            if (neto == 0) {
                // The new program gets none of our descriptors (the web view's
                // sockets, shared memory and profile files are not all marked
                // close-on-exec); the error pipe is, so it still reports.
                ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
                ::execv(argv[0], argv.data());
                int e = errno;
                (void)!::write(canal[1], &e, sizeof e);
                ::_exit(127);
            }
            if (neto < 0) {
                int e = errno;
                (void)!::write(canal[1], &e, sizeof e);
            }
            ::_exit(0);
        }
        ::close(canal[1]);
        int erroExec = 0;
        bool falhou = lerTudo(canal[0], &erroExec, sizeof erroExec);
        ::close(canal[0]);
        int st = 0;
        while (::waitpid(filho, &st, 0) < 0 && errno == EINTR) {
        }
        if (falhou) return falha(programa, erroExec);
        return {};
    }

private:
    static Erro falha(const std::filesystem::path& p, int codigo) {
        return Erro::simples("exec " + p.string() + ": " + arquivos::textoDoSistema(codigo));
    }
};

}  // namespace

Processos& processosDoSistema() {
    static ProcessosPosix p;
    return p;
}
