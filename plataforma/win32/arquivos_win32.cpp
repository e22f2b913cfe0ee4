// The durable write of comum/arquivos.hpp on Windows, over the wide Win32
// API: flushed with FlushFileBuffers, put in place with MoveFileExW.
#include <windows.h>

#include "comum/arquivos.hpp"
#include "plataforma/win32/erro_sistema.hpp"
#include "plataforma/win32/escrita_win32.hpp"
#include "plataforma/win32/texto.hpp"

namespace arquivos {

namespace {

using win32::utf8;

// Writes and flushes a file made afresh (`novo`) or truncated.
Status gravar(const std::filesystem::path& caminho, std::string_view dados, bool novo) {
    HANDLE h = CreateFileW(caminho.c_str(), GENERIC_WRITE, 0, nullptr, novo ? CREATE_NEW : CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return win32::erroDeArquivo("open", caminho, GetLastError());
    Status st = win32::gravarTudo(h, caminho, dados);
    if (st && !FlushFileBuffers(h)) st = win32::erroDeArquivo("sync", caminho, GetLastError());
    CloseHandle(h);
    return st;
}

}  // namespace

std::string textoDoSistema(int codigo) { return win32::textoDoSistema(DWORD(codigo)); }

Status gravarSincronizado(const std::filesystem::path& caminho, std::string_view dados) {
    return gravar(caminho, dados, false);
}

// MoveFileExW with MOVEFILE_REPLACE_EXISTING replaces the target in one step;
// it fails while another process holds the target open without delete sharing.
Status renomearSobre(const std::filesystem::path& origem, const std::filesystem::path& destino) {
    if (!MoveFileExW(origem.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return win32::erroDoSistema(GetLastError(), "rename " + utf8(origem) + " " + utf8(destino) + ": ");
    return {};
}

Resultado<std::string> lerTudo(const std::filesystem::path& caminho) {
    HANDLE h = CreateFileW(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return win32::erroDeArquivo("open", caminho, GetLastError());
    std::string s;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            DWORD e = GetLastError();
            CloseHandle(h);
            return win32::erroDeArquivo("read", caminho, e);
        }
        if (n == 0) break;
        s.append(buf, n);
    }
    CloseHandle(h);
    return s;
}

// Permission bits do not exist here: the file takes its folder's access
// list, and the data folder is the user's own.
Status gravarAtomico(const std::filesystem::path& destino, std::string_view dados, const OpcoesGravacao& opcoes) {
    auto temporario = destino;
    temporario += opcoes.sufixo;
    // Whatever sits at the temporary's name goes first, so the data never
    // passes through a link planted there.
    if (opcoes.semSeguirLinks) DeleteFileW(temporario.c_str());
    Status st = gravar(temporario, dados, opcoes.semSeguirLinks);
    if (st) st = renomearSobre(temporario, destino);
    if (!st && opcoes.removerTemporario) DeleteFileW(temporario.c_str());
    return st;
}

}  // namespace arquivos
