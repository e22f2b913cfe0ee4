/*
 * Backs disco::doSistema with POSIX calls. DiscoPosix does the updater's direct file work, and
 * hands game-folder work to posix::abrirPasta. erroDe maps errno codes onto the shared sentinels,
 * so callers can test for denial, absence or a link by identity rather than by text. GravacaoPosix
 * writes through an owned descriptor that closes when the object is destroyed.
 */
#include "plataforma/posix/posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "comum/arquivos.hpp"
#include "plataforma/posix/disco_posix.hpp"

namespace disco {

namespace posix {

Erro erroDe(const char* operacao, std::string_view caminho, int codigo) {
    std::string prefixo = std::string(operacao) + " " + std::string(caminho) + ": ";
    // Read-only mounts and EPERM count as denied too, so EROFS on "mkdir /x" yields the sentinel,
    // whose text is EACCES's, after "mkdir /x: ".
    if (codigo == EACCES || codigo == EPERM || codigo == EROFS) return errSemPermissao.comPrefixo(prefixo);
    // ENOTDIR means a file stands where a folder on the path was expected, so it is reported as
    // missing.
    if (codigo == ENOENT || codigo == ENOTDIR) return errNaoExiste.comPrefixo(prefixo);
    // ELOOP is what a no-follow open returns when it meets a link.
    if (codigo == ELOOP) return errLigacaoNoCaminho.comPrefixo(prefixo);
    return Erro::simples(prefixo + arquivos::textoDoSistema(codigo));
}

Status GravacaoPosix::gravar(std::string_view dados) {
    while (!dados.empty()) {
        ssize_t n = ::write(fd_.fd(), dados.data(), dados.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return erroDe("write", caminho_, errno);
        dados.remove_prefix(size_t(n));
    }
    return {};
}

Status GravacaoPosix::sincronizar() {
    if (::fsync(fd_.fd()) != 0) return erroDe("sync", caminho_, errno);
    return {};
}

}  // namespace posix

namespace {

using posix::erroDe;

class DiscoPosix : public Disco {
public:
    Status criarPastas(const std::filesystem::path& pasta) override {
        // Ends the recursion for relative paths: the parent of "a" is empty.
        if (pasta.empty()) return {};
        struct stat st {};
        // stat follows links, so a link to a folder counts as an existing folder. An existing file
        // gives an EEXIST error, which matches no sentinel.
        if (::stat(pasta.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return {};
            return erroDe("mkdir", pasta.string(), EEXIST);
        }
        // Parents are created first. The recursion stops at the root, because the parent of "/" is
        // "/".
        if (pasta.has_relative_path() && pasta.parent_path() != pasta)
            if (auto s = criarPastas(pasta.parent_path()); !s) return s;
        // EEXIST is accepted because another thread or process may create the same folder between
        // the stat and the mkdir.
        if (::mkdir(pasta.c_str(), 0755) != 0 && errno != EEXIST) return erroDe("mkdir", pasta.string(), errno);
        return {};
    }

    Resultado<std::unique_ptr<Gravacao>> criar(const std::filesystem::path& arquivo) override {
        int fd = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return erroDe("open", arquivo.string(), errno);
        return std::unique_ptr<Gravacao>(std::make_unique<posix::GravacaoPosix>(fd, arquivo.string()));
    }

    Status renomearSobre(const std::filesystem::path& origem, const std::filesystem::path& destino) override {
        if (std::rename(origem.c_str(), destino.c_str()) != 0) return erroDe("rename", origem.string(), errno);
        return {};
    }

    Status remover(const std::filesystem::path& arquivo) override {
        if (::unlink(arquivo.c_str()) != 0) return erroDe("remove", arquivo.string(), errno);
        return {};
    }

    Resultado<InfoArquivo> consultar(const std::filesystem::path& arquivo) override {
        struct stat st {};
        if (::stat(arquivo.c_str(), &st) != 0) return erroDe("stat", arquivo.string(), errno);
        InfoArquivo i;
        i.tamanho = int64_t(st.st_size);
        // The sum is done unsigned, so it wraps instead of overflowing. tv_sec 1 with tv_nsec 5
        // gives 1000000005.
        i.dataNs = int64_t(uint64_t(st.st_mtim.tv_sec) * 1000000000ull + uint64_t(st.st_mtim.tv_nsec));
        return i;
    }

    Status permitirExecucao(const std::filesystem::path& arquivo) override {
        if (::chmod(arquivo.c_str(), 0755) != 0) return erroDe("chmod", arquivo.string(), errno);
        return {};
    }

    Resultado<std::unique_ptr<Pasta>> abrirPasta(const std::filesystem::path& pasta) override {
        return posix::abrirPasta(pasta);
    }
};

}  // namespace

Disco& doSistema() {
    // One backend for the whole process, built on first use.
    static DiscoPosix d;
    return d;
}

}  // namespace disco
