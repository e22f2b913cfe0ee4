// The file system on Windows: the updater's file operations over the wide
// Win32 API.
#include <windows.h>

#include "comum/arquivos.hpp"
#include "plataforma/disco.hpp"
#include "plataforma/win32/disco_win32.hpp"
#include "plataforma/win32/erro_sistema.hpp"
#include "plataforma/win32/texto.hpp"

namespace {

using win32::utf8;

// "<operation> <path>: <system text>", keeping the sentinels' identity.
Erro erroDe(const char* operacao, const std::filesystem::path& p, DWORD codigo) {
    return win32::erroDoSistema(codigo, std::string(operacao) + " " + utf8(p) + ": ");
}

HANDLE abrirParaGravar(const std::filesystem::path& p) {
    // Others may read the file meanwhile (a virus scanner, the game's
    // updater check), but not write or delete it.
    return CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

Status gravarEm(HANDLE h, const std::filesystem::path& p, std::string_view dados) {
    while (!dados.empty()) {
        DWORD parte = DWORD(std::min<size_t>(dados.size(), 1u << 30)), n = 0;
        if (!WriteFile(h, dados.data(), parte, &n, nullptr)) return erroDe("write", p, GetLastError());
        dados.remove_prefix(n);
    }
    return {};
}

class GravacaoWin32 : public disco::Gravacao {
public:
    GravacaoWin32(HANDLE h, std::filesystem::path p) : h_(h), p_(std::move(p)) {}
    ~GravacaoWin32() override { fechar(); }
    Status gravar(std::string_view dados) override { return gravarEm(h_, p_, dados); }
    Status sincronizar() override {
        if (!FlushFileBuffers(h_)) return erroDe("sync", p_, GetLastError());
        return {};
    }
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
    uint64_t v = (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return int64_t((v - de1601a1970) * 100ull);
}

class DiscoWin32 : public disco::Disco {
public:
    Status criarPastas(const std::filesystem::path& pasta) override {
        if (pasta.empty()) return {};
        DWORD atributos = GetFileAttributesW(pasta.c_str());
        if (atributos != INVALID_FILE_ATTRIBUTES) {
            if (atributos & FILE_ATTRIBUTE_DIRECTORY) return {};
            return erroDe("mkdir", pasta, ERROR_ALREADY_EXISTS);
        }
        if (pasta.has_relative_path() && pasta.parent_path() != pasta)
            if (auto s = criarPastas(pasta.parent_path()); !s) return s;
        if (!CreateDirectoryW(pasta.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return erroDe("mkdir", pasta, GetLastError());
        return {};
    }

    Resultado<std::unique_ptr<disco::Gravacao>> criar(const std::filesystem::path& arquivo) override {
        HANDLE h = abrirParaGravar(arquivo);
        if (h == INVALID_HANDLE_VALUE) return erroDe("open", arquivo, GetLastError());
        return std::unique_ptr<disco::Gravacao>(std::make_unique<GravacaoWin32>(h, arquivo));
    }

    Status renomearSobre(const std::filesystem::path& origem, const std::filesystem::path& destino) override {
        return arquivos::renomearSobre(origem, destino);
    }

    Status remover(const std::filesystem::path& arquivo) override {
        if (!DeleteFileW(arquivo.c_str())) return erroDe("remove", arquivo, GetLastError());
        return {};
    }

    Resultado<disco::InfoArquivo> consultar(const std::filesystem::path& arquivo) override {
        WIN32_FILE_ATTRIBUTE_DATA d{};
        if (!GetFileAttributesExW(arquivo.c_str(), GetFileExInfoStandard, &d))
            return erroDe("stat", arquivo, GetLastError());
        disco::InfoArquivo i;
        i.tamanho = int64_t((uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
        i.dataNs = nsUnix(d.ftLastWriteTime);
        return i;
    }

    // Windows runs any file named .exe; there is no mode to set.
    Status permitirExecucao(const std::filesystem::path&) override { return {}; }
};

}  // namespace

namespace win32 {

disco::Disco& discoDoSistema() {
    static DiscoWin32 d;
    return d;
}

}  // namespace win32
