// The file system on Windows: the updater's file operations over the wide
// Win32 API.
#include <windows.h>

#include "comum/arquivos.hpp"
#include "plataforma/disco.hpp"
#include "plataforma/win32/disco_win32.hpp"
#include "plataforma/win32/erro_sistema.hpp"
#include "plataforma/win32/escrita_win32.hpp"
#include "plataforma/win32/texto.hpp"

namespace {

using win32::largo;
using win32::utf8;

// Opens `p` with CREATE_ALWAYS, so an existing file is cut to zero bytes and a missing one is
// created. DiscoWin32::criar uses it for full paths, with no reparse-point check on the way.
HANDLE abrirParaGravar(const std::filesystem::path& p) {
    // Others may read the file meanwhile (a virus scanner, the game's
    // updater check), but not write or delete it.
    return CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Owns the handle it is given, and `p_` serves only to word errors. The destructor calls fechar,
// so a write the caller never closed still releases its handle.
class GravacaoWin32 : public disco::Gravacao {
public:
    GravacaoWin32(HANDLE h, std::filesystem::path p) : h_(h), p_(std::move(p)) {}
    ~GravacaoWin32() override { fechar(); }
    Status gravar(std::string_view dados) override { return win32::gravarTudo(h_, p_, dados); }
    // Pushes the system's buffered data for the file to disk. Call it before fechar: afterwards
    // `h_` is INVALID_HANDLE_VALUE and FlushFileBuffers fails.
    Status sincronizar() override {
        if (!FlushFileBuffers(h_)) return win32::erroDeArquivo("sync", p_, GetLastError());
        return {};
    }
    // Can be called more than once: the handle is reset after closing, so the destructor's later
    // call does nothing.
    void fechar() override {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
    std::filesystem::path p_;
};

// Nanoseconds since the Unix epoch from a FILETIME (100 ns since 1601).
int64_t nsUnix(FILETIME t) {
    constexpr uint64_t de1601a1970 = 116444736000000000ull;
    // The two 32-bit halves make one 64-bit count of 100 ns ticks. A FILETIME equal to
    // `de1601a1970` gives 0, and 10,000,000 ticks later gives 1,000,000,000 ns.
    uint64_t v = (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return int64_t((v - de1601a1970) * 100ull);
}

class LeituraWin32 : public disco::Leitura {
public:
    LeituraWin32(HANDLE h, std::filesystem::path p) : h_(h), p_(std::move(p)) {}
    // Closes without a check: abrirLeitura builds a LeituraWin32 only after CreateFileW succeeded.
    ~LeituraWin32() override { CloseHandle(h_); }
    // Each call reads at most 1 GiB so the count fits a DWORD, and may return fewer bytes than
    // asked. A return of 0 means end of file.
    Resultado<size_t> ler(char* destino, size_t tamanho) override {
        DWORD n = 0;
        if (!ReadFile(h_, destino, DWORD(std::min<size_t>(tamanho, 1u << 30)), &n, nullptr))
            return win32::erroDeArquivo("read", p_, GetLastError());
        return size_t(n);
    }

private:
    HANDLE h_;
    std::filesystem::path p_;
};

// The game folder on Windows. Writes never go through a link or junction:
// every folder on the way (and a file's old self) is checked for a reparse
// point first, and new files are created fresh after whatever stood there
// is removed (DeleteFileW removes a link, not its target). The check and the
// write are separate calls, so a link planted in between is not caught;
// the folder is the player's own.
class PastaWin32 : public disco::Pasta {
public:
    explicit PastaWin32(std::filesystem::path raiz) : raiz_(std::move(raiz)) {}

    // A read-only query with no reparse-point check. The size joins the two halves, so a high half
    // of 1 and a low half of 0 give 4,294,967,296.
    Resultado<disco::InfoArquivo> consultar(std::string_view r) override {
        WIN32_FILE_ATTRIBUTE_DATA d{};
        auto p = caminho(r);
        if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &d)) return win32::erroDeArquivo("stat", p, GetLastError());
        return disco::InfoArquivo{int64_t((uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow), nsUnix(d.ftLastWriteTime)};
    }
    Resultado<std::unique_ptr<disco::Leitura>> abrirLeitura(std::string_view r) override {
        auto p = caminho(r);
        // Shares read, write and delete, so reading does not block others from writing, removing
        // or renaming over the file. The sequential-scan flag only hints how the file will be
        // read.
        HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE) return win32::erroDeArquivo("open", p, GetLastError());
        return std::unique_ptr<disco::Leitura>(std::make_unique<LeituraWin32>(h, p));
    }
    // Walks `r` one part at a time from `raiz_`, creating each missing folder. For "a/b" it checks
    // raiz\a, then raiz\a\b. ERROR_ALREADY_EXISTS is tolerated when another creator wins the race.
    // An existing part that is a reparse point, or is not a folder, stops the walk with an error.
    Status criarPastas(std::string_view r) override {
        std::filesystem::path atual = raiz_;
        for (const auto& parte : relativo(r)) {
            atual /= parte;
            DWORD a = GetFileAttributesW(atual.c_str());
            if (a == INVALID_FILE_ATTRIBUTES) {
                if (!CreateDirectoryW(atual.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                    return win32::erroDeArquivo("mkdir", atual, GetLastError());
                // A folder this call just created is not checked again for a reparse point.
                continue;
            }
            if (a & FILE_ATTRIBUTE_REPARSE_POINT) return disco::errLigacaoNoCaminho;
            if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return win32::erroDeArquivo("mkdir", atual, ERROR_DIRECTORY);
        }
        return {};
    }
    Resultado<std::unique_ptr<disco::Gravacao>> criarNovo(std::string_view r) override {
        // Only the folders above the file must not be links. The file itself may be one, because
        // DeleteFileW below removes the link and not its target.
        if (auto st = semLigacoes(r); !st) return st.erro();
        auto p = caminho(r);
        // Its result is ignored, since a missing file is the usual case. If the name is a folder,
        // the delete fails and CREATE_NEW fails too, and that error is returned.
        DeleteFileW(p.c_str());
        // CREATE_NEW fails if anything reappeared at `p` after the delete, rather than opening it.
        HANDLE h = CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) return win32::erroDeArquivo("open", p, GetLastError());
        return std::unique_ptr<disco::Gravacao>(std::make_unique<GravacaoWin32>(h, p));
    }
    // Both names are checked before the replacing rename, so neither side goes through a linked
    // folder.
    Status renomearSobre(std::string_view origem, std::string_view destino) override {
        if (auto st = semLigacoes(origem); !st) return st;
        if (auto st = semLigacoes(destino); !st) return st;
        return arquivos::renomearSobre(caminho(origem), caminho(destino));
    }
    Status remover(std::string_view r) override {
        if (auto st = semLigacoes(r); !st) return st;
        auto p = caminho(r);
        if (!DeleteFileW(p.c_str())) return win32::erroDeArquivo("remove", p, GetLastError());
        return {};
    }
    Status permitirExecucao(std::string_view) override { return {}; }

private:
    // Turns the UTF-8 relative path into a wide path with backslashes: "bin/jogo.exe" becomes
    // bin\jogo.exe.
    static std::filesystem::path relativo(std::string_view r) {
        std::wstring w = largo(r);
        for (auto& c : w)
            if (c == L'/') c = L'\\';
        return std::filesystem::path(w);
    }
    std::filesystem::path caminho(std::string_view r) const { return raiz_ / relativo(r); }
    // No folder on the way to `r` below the game folder is a link.
    Status semLigacoes(std::string_view r) const {
        std::filesystem::path atual = raiz_, rel = relativo(r);
        for (auto it = rel.begin(); it != rel.end(); ++it) {
            atual /= *it;
            DWORD a = GetFileAttributesW(atual.c_str());
            // The first missing part ends the check, because nothing below it can exist yet.
            if (a == INVALID_FILE_ATTRIBUTES) return {};
            // For "a/b/c.txt", a reparse point at raiz\a or raiz\a\b is refused, but one at
            // raiz\a\b\c.txt passes. The callers remove or replace that last part.
            bool ultimo = std::next(it) == rel.end();
            if ((a & FILE_ATTRIBUTE_REPARSE_POINT) && !ultimo) return disco::errLigacaoNoCaminho;
        }
        return {};
    }

    std::filesystem::path raiz_;
};

// Works on full paths with no link checks. Reparse checks come only through a PastaWin32 from
// abrirPasta.
class DiscoWin32 : public disco::Disco {
public:
    Status criarPastas(const std::filesystem::path& pasta) override {
        if (pasta.empty()) return {};
        DWORD atributos = GetFileAttributesW(pasta.c_str());
        if (atributos != INVALID_FILE_ATTRIBUTES) {
            if (atributos & FILE_ATTRIBUTE_DIRECTORY) return {};
            return win32::erroDeArquivo("mkdir", pasta, ERROR_ALREADY_EXISTS);
        }
        if (pasta.has_relative_path() && pasta.parent_path() != pasta)
            if (auto s = criarPastas(pasta.parent_path()); !s) return s;
        if (!CreateDirectoryW(pasta.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return win32::erroDeArquivo("mkdir", pasta, GetLastError());
        return {};
    }

    Resultado<std::unique_ptr<disco::Gravacao>> criar(const std::filesystem::path& arquivo) override {
        HANDLE h = abrirParaGravar(arquivo);
        if (h == INVALID_HANDLE_VALUE) return win32::erroDeArquivo("open", arquivo, GetLastError());
        return std::unique_ptr<disco::Gravacao>(std::make_unique<GravacaoWin32>(h, arquivo));
    }

    Status renomearSobre(const std::filesystem::path& origem, const std::filesystem::path& destino) override {
        return arquivos::renomearSobre(origem, destino);
    }

    Status remover(const std::filesystem::path& arquivo) override {
        if (!DeleteFileW(arquivo.c_str())) return win32::erroDeArquivo("remove", arquivo, GetLastError());
        return {};
    }

    Resultado<disco::InfoArquivo> consultar(const std::filesystem::path& arquivo) override {
        WIN32_FILE_ATTRIBUTE_DATA d{};
        if (!GetFileAttributesExW(arquivo.c_str(), GetFileExInfoStandard, &d))
            return win32::erroDeArquivo("stat", arquivo, GetLastError());
        disco::InfoArquivo i;
        i.tamanho = int64_t((uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
        i.dataNs = nsUnix(d.ftLastWriteTime);
        return i;
    }

    // Windows runs any file named .exe; there is no mode to set.
    Status permitirExecucao(const std::filesystem::path&) override { return {}; }

    // Confirms that `pasta` exists and is a folder before handing out a PastaWin32 rooted there.
    Resultado<std::unique_ptr<disco::Pasta>> abrirPasta(const std::filesystem::path& pasta) override {
        DWORD a = GetFileAttributesW(pasta.c_str());
        if (a == INVALID_FILE_ATTRIBUTES) return win32::erroDeArquivo("open", pasta, GetLastError());
        if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return win32::erroDeArquivo("open", pasta, ERROR_DIRECTORY);
        return std::unique_ptr<disco::Pasta>(std::make_unique<PastaWin32>(pasta));
    }
};

}  // namespace

namespace win32 {

disco::Disco& discoDoSistema() {
    // A function-local static, built once on first call. C++ makes its construction safe from any
    // thread, and DiscoWin32 keeps no state between calls.
    static DiscoWin32 d;
    return d;
}

}  // namespace win32
