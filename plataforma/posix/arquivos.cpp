/*
 * Implements the shared file helpers with POSIX calls: reading a whole file, a synchronised write,
 * a rename and an atomic replace. gravarNovo does the open, write, fsync and close steps for both
 * writers. gravarAtomico writes a sibling temporary file and renames it over the target, so a
 * reader sees either the old content or the new. Errors carry the operation, the path and the
 * C-locale system text.
 */
#include "comum/arquivos.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "plataforma/posix/escrita.hpp"

namespace arquivos {

// Always in the C locale's words, whatever language the session speaks: the
// toolkit switches the process to the user's locale at start-up.
std::string textoDoSistema(int codigo) {
    // The C locale is made once. If that fails, strerror gives the text in whatever locale is
    // current.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c ? ::strerror_l(codigo, c) : std::strerror(codigo);
}

int escreverTudo(int fd, std::string_view dados) {
    while (!dados.empty()) {
        ssize_t n = ::write(fd, dados.data(), dados.size());
        // A write cut short by a signal is retried. A short write moves past the bytes already
        // written and loops for the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        dados.remove_prefix(size_t(n));
    }
    return 0;
}

namespace {

Erro erroDoSistema(const char* operacao, const std::filesystem::path& p, int codigo) {
    return Erro::simples(std::string(operacao) + " " + p.string() + ": " + textoDoSistema(codigo));
}

// Opens with `criacao` (O_TRUNC, or O_EXCL | O_NOFOLLOW), writes, flushes, closes.
Status gravarNovo(const std::filesystem::path& caminho, std::string_view dados, int criacao, unsigned modo) {
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | criacao, mode_t(modo));
    if (fd < 0) return erroDoSistema("open", caminho, errno);
    const char* operacao = "write";
    int e = escreverTudo(fd, dados);
    // fsync runs only after a full write. close always runs, and only the first failure is
    // reported: a write that fails for lack of space gives "write <path>: No space left on device"
    // even if close also fails.
    if (e == 0 && ::fsync(fd) != 0) {
        operacao = "sync";
        e = errno;
    }
    if (::close(fd) != 0 && e == 0) {
        operacao = "close";
        e = errno;
    }
    if (e != 0) return erroDoSistema(operacao, caminho, e);
    return {};
}

}  // namespace

Status gravarSincronizado(const std::filesystem::path& caminho, std::string_view dados) {
    return gravarNovo(caminho, dados, O_TRUNC, 0644);
}

Status renomearSobre(const std::filesystem::path& origem, const std::filesystem::path& destino) {
    if (std::rename(origem.c_str(), destino.c_str()) != 0)
        return Erro::simples("rename " + origem.string() + " " + destino.string() + ": " + textoDoSistema(errno));
    return {};
}

// Reads 64 KiB at a time until read returns 0. An empty file gives an empty string.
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

Status gravarAtomico(const std::filesystem::path& destino, std::string_view dados, const OpcoesGravacao& opcoes) {
    auto temporario = destino;
    // The temporary file sits next to the target, so the rename stays on one file system. With a
    // suffix ".tmp", "a.json" is written as "a.json.tmp".
    temporario += opcoes.sufixo;
    int criacao = O_TRUNC;
    if (opcoes.semSeguirLinks) {
        // Removing the old name first lets O_EXCL succeed and drops any link placed there instead
        // of writing through it. A missing file is not an error.
        if (::unlink(temporario.c_str()) != 0 && errno != ENOENT) return erroDoSistema("remove", temporario, errno);
        criacao = O_EXCL | O_NOFOLLOW;
    }
    Status st = gravarNovo(temporario, dados, criacao, opcoes.modo);
    // The rename happens only after the data is written and synced, so the target never holds a
    // partial file.
    if (st) st = renomearSobre(temporario, destino);
    // On failure the temporary file is removed only when the options ask for it.
    if (!st && opcoes.removerTemporario) ::unlink(temporario.c_str());
    return st;
}

}  // namespace arquivos
