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
// A link stands where a write in the game folder needed a real folder:
// writes there never go through links, so nothing was written.
inline const Erro errLigacaoNoCaminho = Erro::sentinela("há um link no caminho, e a pasta do jogo não grava através de links");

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

// A file open for reading.
class Leitura {
public:
    virtual ~Leitura() = default;
    // Fills up to `tamanho` bytes; 0 at the end of the file.
    virtual Resultado<size_t> ler(char* destino, size_t tamanho) = 0;
};

// An open game folder. Every path handed in is relative to it, with "/"
// between folders and no "." or ".." elements. Whatever links a local user
// planted inside it, nothing written through this handle lands outside it:
// folders are resolved beneath it without following links, new files are
// created fresh (never through a link, never reusing a stale file), and
// renames stay in their folder. Reads and queries are only ever reads, so
// they follow links like any program would. Safe to use from several threads.
class Pasta {
public:
    virtual ~Pasta() = default;
    // Size and last-write time of a file.
    virtual Resultado<InfoArquivo> consultar(std::string_view relativo) = 0;
    virtual Resultado<std::unique_ptr<Leitura>> abrirLeitura(std::string_view relativo) = 0;
    // Creates the folder and every missing one above it (mode 0755).
    virtual Status criarPastas(std::string_view relativo) = 0;
    // A new, empty file (mode 0666 before umask). Whatever stood at that name
    // before (a stale file, a link) is removed first and never written through.
    virtual Resultado<std::unique_ptr<Gravacao>> criarNovo(std::string_view relativo) = 0;
    // Replaces `destino` by `origem` in one step; both in the same folder.
    virtual Status renomearSobre(std::string_view origem, std::string_view destino) = 0;
    virtual Status remover(std::string_view relativo) = 0;
    // Lets the file run as a program (mode 0755 where files carry modes).
    virtual Status permitirExecucao(std::string_view relativo) = 0;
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
    // Opens an existing folder as a handle for the updater's work inside it.
    // The folder itself may be reached through links (the player chose it).
    virtual Resultado<std::unique_ptr<Pasta>> abrirPasta(const std::filesystem::path& pasta) = 0;
};

}  // namespace disco
