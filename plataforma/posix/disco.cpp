#include "plataforma/posix/posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "comum/arquivos.hpp"
#include "plataforma/posix/escrita.hpp"

namespace disco {

namespace {

// "<operation> <path>: <system text>", keeping the identity of the causes
// callers tell apart.
Erro erroDe(const char* operacao, const std::filesystem::path& p, int codigo) {
    std::string prefixo = std::string(operacao) + " " + p.string() + ": ";
    if (codigo == EACCES || codigo == EPERM || codigo == EROFS) return errSemPermissao.comPrefixo(prefixo);
    if (codigo == ENOENT || codigo == ENOTDIR) return errNaoExiste.comPrefixo(prefixo);
    return Erro::simples(prefixo + arquivos::textoDoSistema(codigo));
}

class GravacaoPosix : public Gravacao {
public:
    GravacaoPosix(int fd, std::filesystem::path p) : fd_(fd), p_(std::move(p)) {}
    ~GravacaoPosix() override { fechar(); }

    Status gravar(std::string_view dados) override {
        if (int e = arquivos::escreverTudo(fd_, dados); e != 0) return erroDe("write", p_, e);
        return {};
    }
    Status sincronizar() override {
        if (::fsync(fd_) != 0) return erroDe("sync", p_, errno);
        return {};
    }
    void fechar() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    std::filesystem::path p_;
};

class DiscoPosix : public Disco {
public:
    Status criarPastas(const std::filesystem::path& pasta) override {
        if (pasta.empty()) return {};
        struct stat st {};
        if (::stat(pasta.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return {};
            return erroDe("mkdir", pasta, EEXIST);
        }
        if (pasta.has_relative_path() && pasta.parent_path() != pasta)
            if (auto s = criarPastas(pasta.parent_path()); !s) return s;
        if (::mkdir(pasta.c_str(), 0755) != 0 && errno != EEXIST) return erroDe("mkdir", pasta, errno);
        return {};
    }

    Resultado<std::unique_ptr<Gravacao>> criar(const std::filesystem::path& arquivo) override {
        int fd = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return erroDe("open", arquivo, errno);
        return std::unique_ptr<Gravacao>(std::make_unique<GravacaoPosix>(fd, arquivo));
    }

    Status renomearSobre(const std::filesystem::path& origem, const std::filesystem::path& destino) override {
        if (std::rename(origem.c_str(), destino.c_str()) != 0) return erroDe("rename", origem, errno);
        return {};
    }

    Status remover(const std::filesystem::path& arquivo) override {
        if (::unlink(arquivo.c_str()) != 0) return erroDe("remove", arquivo, errno);
        return {};
    }

    Resultado<InfoArquivo> consultar(const std::filesystem::path& arquivo) override {
        struct stat st {};
        if (::stat(arquivo.c_str(), &st) != 0) return erroDe("stat", arquivo, errno);
        InfoArquivo i;
        i.tamanho = int64_t(st.st_size);
        i.dataNs = int64_t(uint64_t(st.st_mtim.tv_sec) * 1000000000ull + uint64_t(st.st_mtim.tv_nsec));
        return i;
    }

    Status permitirExecucao(const std::filesystem::path& arquivo) override {
        if (::chmod(arquivo.c_str(), 0755) != 0) return erroDe("chmod", arquivo, errno);
        return {};
    }
};

}  // namespace

Disco& doSistema() {
    static DiscoPosix d;
    return d;
}

}  // namespace disco
