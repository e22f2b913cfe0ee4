#include "plataforma/arquivos.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace arquivos {

// Always in the C locale's words, whatever language the session speaks: the
// toolkit switches the process to the user's locale at start-up.
std::string textoDoSistema(int codigo) {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c ? ::strerror_l(codigo, c) : std::strerror(codigo);
}

namespace {
Erro erroDoSistema(const char* operacao, const std::filesystem::path& p, int codigo) {
    return Erro::simples(std::string(operacao) + " " + p.string() + ": " + textoDoSistema(codigo));
}
}  // namespace

Status gravarSincronizado(const std::filesystem::path& caminho, std::string_view dados) {
    int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return erroDoSistema("open", caminho, errno);
    size_t feito = 0;
    while (feito < dados.size()) {
        ssize_t n = ::write(fd, dados.data() + feito, dados.size() - feito);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return erroDoSistema("write", caminho, e);
        }
        feito += size_t(n);
    }
    if (::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        return erroDoSistema("sync", caminho, e);
    }
    if (::close(fd) != 0) return erroDoSistema("close", caminho, errno);
    return {};
}

Status renomearSobre(const std::filesystem::path& origem, const std::filesystem::path& destino) {
    if (std::rename(origem.c_str(), destino.c_str()) != 0)
        return Erro::simples("rename " + origem.string() + " " + destino.string() + ": " + textoDoSistema(errno));
    return {};
}

Resultado<std::string> lerTudo(const std::filesystem::path& caminho) {
    int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return erroDoSistema("open", caminho, errno);
    std::string s;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return erroDoSistema("read", caminho, e);
        }
        if (n == 0) break;
        s.append(buf, size_t(n));
    }
    ::close(fd);
    return s;
}

Status gravarAtomico(const std::filesystem::path& destino, std::string_view dados) {
    auto temporario = destino;
    temporario += ".novo";
    if (auto st = gravarSincronizado(temporario, dados); !st) return st;
    return renomearSobre(temporario, destino);
}

}  // namespace arquivos
