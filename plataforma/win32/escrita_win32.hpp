#pragma once
// Writing files on Windows, shared by the durable write and the updater's
// file system: errors worded with the operation and path, and a whole
// buffer written through a handle.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "comum/resultado.hpp"
#include "plataforma/win32/erro_sistema.hpp"
#include "plataforma/win32/texto.hpp"

namespace win32 {

// "<operation> <path>: <system text>", keeping the sentinels' identity.
inline Erro erroDeArquivo(const char* operacao, const std::filesystem::path& p, DWORD codigo) {
    return erroDoSistema(codigo, std::string(operacao) + " " + utf8(p) + ": ");
}

// Writes every byte of `dados` through `h` (in parts WriteFile can take).
inline Status gravarTudo(HANDLE h, const std::filesystem::path& p, std::string_view dados) {
    while (!dados.empty()) {
        DWORD parte = DWORD(std::min<size_t>(dados.size(), 1u << 30)), n = 0;
        if (!WriteFile(h, dados.data(), parte, &n, nullptr)) return erroDeArquivo("write", p, GetLastError());
        dados.remove_prefix(n);
    }
    return {};
}

}  // namespace win32
