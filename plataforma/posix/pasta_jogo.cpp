// The game folder as an open directory descriptor. Every path is taken
// relative to it, so a folder full of files costs one fstatat per file and
// no absolute path is ever rebuilt. Writes resolve their folder beneath the
// game folder without following links, create files that did not exist a
// moment before, and rename inside the folder they were created in, so a link
// planted by another local user can make a write fail but never land
// elsewhere.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "plataforma/posix/disco_posix.hpp"

namespace disco::posix {

namespace {

// Relative, "/" between elements, none empty, "." or "..", no NUL: the only
// form the updater hands in. Anything else is refused before any system call.
bool relativoValido(std::string_view r) {
    if (r.empty() || std::memchr(r.data(), '\0', r.size())) return false;
    size_t inicio = 0;
    for (;;) {
        size_t fim = r.find('/', inicio);
        std::string_view e = r.substr(inicio, fim == std::string_view::npos ? r.npos : fim - inicio);
        if (e.empty() || e == "." || e == "..") return false;
        if (fim == std::string_view::npos) return true;
        inicio = fim + 1;
    }
}

// The folder part ("" for the game folder itself) and the last element.
std::pair<std::string_view, std::string_view> separar(std::string_view r) {
    size_t i = r.rfind('/');
    if (i == std::string_view::npos) return {{}, r};
    return {r.substr(0, i), r.substr(i + 1)};
}

InfoArquivo infoDe(const struct stat& st) {
    InfoArquivo i;
    i.tamanho = int64_t(st.st_size);
    i.dataNs = int64_t(uint64_t(st.st_mtim.tv_sec) * 1000000000ull + uint64_t(st.st_mtim.tv_nsec));
    return i;
}

class LeituraPosix : public Leitura {
public:
    LeituraPosix(Descritor fd, std::string caminho) : fd_(std::move(fd)), caminho_(std::move(caminho)) {}
    Resultado<size_t> ler(char* destino, size_t tamanho) override {
        for (;;) {
            ssize_t n = ::read(fd_.fd(), destino, tamanho);
            if (n >= 0) return size_t(n);
            if (errno != EINTR) return erroDe("read", caminho_, errno);
        }
    }

private:
    Descritor fd_;
    std::string caminho_;
};

// Each handle's own number, so a thread's cached folder (below) is never
// taken for another handle's, even one at the same address.
std::atomic<uint64_t> proximaGeracao{1};

// The folder of the last query on this thread. Manifests list a folder's
// files together, so most queries become one lookup of a single name, as
// `find` does, instead of a walk down the whole relative path.
struct UltimaPasta {
    uint64_t geracao = 0;
    std::string pasta;
    Descritor fd;
};
thread_local UltimaPasta ultimaPasta;

// Set once the kernel turned openat2 down; from then on every folder is
// walked one element at a time.
std::atomic<bool> semOpenat2{false};

class PastaPosix : public Pasta {
public:
    PastaPosix(Descritor raiz, std::string nome, Resolucao r)
        : raiz_(std::move(raiz)), nome_(std::move(nome)), resolucao_(r), geracao_(proximaGeracao++) {}

    // Queries are reads: like any program's, they follow links.
    Resultado<InfoArquivo> consultar(std::string_view r) override {
        if (!relativoValido(r)) return invalido("stat", r);
        auto [dir, nome] = separar(r);
        int base = raiz_.fd();
        if (!dir.empty()) {
            UltimaPasta& u = ultimaPasta;
            if (u.geracao != geracao_ || u.pasta != dir) {
                u.fd = Descritor(::openat(raiz_.fd(), std::string(dir).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                u.geracao = u.fd.fd() >= 0 ? geracao_ : 0;
                u.pasta = dir;
                if (u.fd.fd() < 0) return erroDe("stat", completo(r), errno);
            }
            base = u.fd.fd();
        }
        struct stat st {};
        if (::fstatat(base, std::string(nome).c_str(), &st, 0) != 0) return erroDe("stat", completo(r), errno);
        return infoDe(st);
    }

    Resultado<std::unique_ptr<Leitura>> abrirLeitura(std::string_view r) override {
        if (!relativoValido(r)) return invalido("open", r);
        // Non-blocking, so a planted FIFO cannot hold the run; a regular
        // file reads the same either way.
        Descritor fd(::openat(raiz_.fd(), std::string(r).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (fd.fd() < 0) return erroDe("open", completo(r), errno);
        struct stat st {};
        if (::fstat(fd.fd(), &st) != 0) return erroDe("stat", completo(r), errno);
        if (!S_ISREG(st.st_mode)) return Erro::simples("open " + completo(r) + ": não é um arquivo comum");
        return std::unique_ptr<Leitura>(std::make_unique<LeituraPosix>(std::move(fd), completo(r)));
    }

    Status criarPastas(std::string_view r) override {
        if (r.empty()) return {};
        if (!relativoValido(r)) return invalido("mkdir", r);
        auto atual = duplicarRaiz();
        if (!atual) return atual.erro();
        Descritor pasta = std::move(*atual);
        size_t inicio = 0;
        for (;;) {
            size_t fim = r.find('/', inicio);
            std::string e(r.substr(inicio, fim == std::string_view::npos ? r.npos : fim - inicio));
            auto prox = entrar(pasta.fd(), e, r.substr(0, fim), true);
            if (!prox) return prox.erro();
            pasta = std::move(*prox);
            if (fim == std::string_view::npos) return {};
            inicio = fim + 1;
        }
    }

    Resultado<std::unique_ptr<Gravacao>> criarNovo(std::string_view r) override {
        if (!relativoValido(r)) return invalido("open", r);
        auto [dir, nome] = separar(r);
        auto pasta = resolver(dir);
        if (!pasta) return pasta.erro();
        std::string n(nome);
        // Whatever holds the name goes (a stale temporary, a planted link:
        // unlinkat removes the link, not what it points to). O_EXCL then
        // refuses anything that reappeared in between, and never follows a link.
        if (::unlinkat(pasta->fd(), n.c_str(), 0) != 0 && errno != ENOENT) return erroDe("remove", completo(r), errno);
        int fd = ::openat(pasta->fd(), n.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return erroDe("open", completo(r), errno);
        return std::unique_ptr<Gravacao>(std::make_unique<GravacaoPosix>(fd, completo(r)));
    }

    Status renomearSobre(std::string_view origem, std::string_view destino) override {
        if (!relativoValido(origem)) return invalido("rename", origem);
        if (!relativoValido(destino)) return invalido("rename", destino);
        auto [dirO, nomeO] = separar(origem);
        auto [dirD, nomeD] = separar(destino);
        if (dirO != dirD) return Erro::simples("rename " + completo(origem) + ": só dentro da mesma pasta");
        auto pasta = resolver(dirO);
        if (!pasta) return pasta.erro();
        // renameat replaces a link at the target by the file; it never
        // writes through it.
        if (::renameat(pasta->fd(), std::string(nomeO).c_str(), pasta->fd(), std::string(nomeD).c_str()) != 0)
            return erroDe("rename", completo(origem), errno);
        return {};
    }

    Status remover(std::string_view r) override {
        if (!relativoValido(r)) return invalido("remove", r);
        auto [dir, nome] = separar(r);
        auto pasta = resolver(dir);
        if (!pasta) return pasta.erro();
        if (::unlinkat(pasta->fd(), std::string(nome).c_str(), 0) != 0) return erroDe("remove", completo(r), errno);
        return {};
    }

    Status permitirExecucao(std::string_view r) override {
        if (!relativoValido(r)) return invalido("chmod", r);
        auto [dir, nome] = separar(r);
        auto pasta = resolver(dir);
        if (!pasta) return pasta.erro();
        // Through a descriptor of the file itself: chmod on a name would
        // follow a link planted there.
        Descritor fd(::openat(pasta->fd(), std::string(nome).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.fd() < 0) return erroDe("chmod", completo(r), errno);
        if (::fchmod(fd.fd(), 0755) != 0) return erroDe("chmod", completo(r), errno);
        return {};
    }

private:
    std::string completo(std::string_view r) const { return nome_ + "/" + std::string(r); }

    Erro invalido(const char* operacao, std::string_view r) const {
        return Erro::simples(std::string(operacao) + " " + completo(r) + ": caminho inválido dentro da pasta do jogo");
    }

    Resultado<Descritor> duplicarRaiz() const {
        int fd = ::fcntl(raiz_.fd(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return erroDe("open", nome_, errno);
        return Descritor(fd);
    }

    // One element below `pasta`, never through a link; created first when
    // asked and missing.
    Resultado<Descritor> entrar(int pasta, const std::string& e, std::string_view ate, bool criar) const {
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(pasta, e.c_str(), flags);
        if (fd < 0 && errno == ENOENT && criar) {
            if (::mkdirat(pasta, e.c_str(), 0755) != 0 && errno != EEXIST) return erroDe("mkdir", completo(ate), errno);
            fd = ::openat(pasta, e.c_str(), flags);
        }
        if (fd >= 0) return Descritor(fd);
        int codigo = errno;
        struct stat st {};
        if ((codigo == ENOTDIR || codigo == ELOOP) && ::fstatat(pasta, e.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            codigo = ELOOP;
        return erroDe(criar ? "mkdir" : "open", completo(ate), codigo);
    }

    // The folder `dir` beneath the game folder, no element of it a link.
    Resultado<Descritor> resolver(std::string_view dir) const {
        if (dir.empty()) return duplicarRaiz();
        std::string d(dir);
        if (resolucao_ == Resolucao::openat2 && !semOpenat2.load(std::memory_order_relaxed)) {
            struct open_how como {};
            como.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
            como.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
            long fd = ::syscall(SYS_openat2, raiz_.fd(), d.c_str(), &como, sizeof como);
            if (fd >= 0) return Descritor(int(fd));
            // EXDEV: the path would leave the game folder (an absolute link).
            if (errno == EXDEV) return erroDe("open", completo(dir), ELOOP);
            // ENOSYS: an older kernel; EPERM: a sandbox that filters it.
            if (errno != ENOSYS && errno != EPERM) return erroDe("open", completo(dir), errno);
            semOpenat2.store(true, std::memory_order_relaxed);
        }
        auto atual = duplicarRaiz();
        if (!atual) return atual;
        Descritor pasta = std::move(*atual);
        size_t inicio = 0;
        for (;;) {
            size_t fim = dir.find('/', inicio);
            std::string e(dir.substr(inicio, fim == std::string_view::npos ? dir.npos : fim - inicio));
            auto prox = entrar(pasta.fd(), e, dir.substr(0, fim), false);
            if (!prox) return prox;
            pasta = std::move(*prox);
            if (fim == std::string_view::npos) return pasta;
            inicio = fim + 1;
        }
    }

    Descritor raiz_;
    std::string nome_;
    Resolucao resolucao_;
    uint64_t geracao_;
};

}  // namespace

Resultado<std::unique_ptr<Pasta>> abrirPasta(const std::filesystem::path& pasta, Resolucao resolucao) {
    int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return erroDe("open", pasta.string(), errno);
    std::string nome = pasta.string();
    while (nome.size() > 1 && nome.back() == '/') nome.pop_back();
    return std::unique_ptr<Pasta>(std::make_unique<PastaPosix>(Descritor(fd), std::move(nome), resolucao));
}

}  // namespace disco::posix
