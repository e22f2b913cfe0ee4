#pragma once
// The file operations the updater needs, behind one interface so tests can
// make a chosen operation fail (a full disk, a read-only folder) while every
// other operation still reaches the real file system.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "comum/resultado.hpp"

namespace disco {

// Access denied by the OS. Every error a backend builds for that cause wraps
// this sentinel (with the operation and path before its text), so callers
// recognise it by identity.
inline const Erro errSemPermissao = Erro::sentinela(std::strerror(EACCES));
// The file or a folder on its path does not exist.
inline const Erro errNaoExiste = Erro::sentinela(std::strerror(ENOENT));

// A file open for writing. Closing is quiet; a destroyed object is closed.
class Gravacao {
public:
    virtual ~Gravacao() = default;
    virtual Status gravar(std::string_view dados) = 0;
    // Flushes the written data to the disk itself.
    virtual Status sincronizar() = 0;
    virtual void fechar() = 0;
};

struct InfoArquivo {
    int64_t tamanho = 0;
    // Last-write time in ns since the Unix epoch (seconds * 1e9 + ns, wrapping).
    int64_t dataNs = 0;
};

class Disco {
public:
    virtual ~Disco() = default;
    // Creates the folder and every missing one above it (mode 0755).
    virtual Status criarPastas(const std::filesystem::path& pasta) = 0;
    // Creates or empties a file for reading and writing (mode 0666 before umask).
    virtual Resultado<std::unique_ptr<Gravacao>> criar(const std::filesystem::path& arquivo) = 0;
    // Replaces `destino` by `origem` in one step.
    virtual Status renomearSobre(const std::filesystem::path& origem, const std::filesystem::path& destino) = 0;
    virtual Status remover(const std::filesystem::path& arquivo) = 0;
    virtual Resultado<InfoArquivo> consultar(const std::filesystem::path& arquivo) = 0;
    // Lets the file run as a program (mode 0755 where files carry modes).
    virtual Status permitirExecucao(const std::filesystem::path& arquivo) = 0;
};

}  // namespace disco
