/*
 * Turns Windows error codes into the core's Erro values. mensagem asks FormatMessageW for the
 * system text in one language, and textoDoSistema tries US English, then language 0, then a
 * numbered fallback. erroDoSistema maps access denied, missing paths and cancellation to shared
 * sentinels, and wraps every other code as a plain error.
 */
#include "plataforma/win32/erro_sistema.hpp"

#include <windows.h>

#include "plataforma/disco.hpp"
#include "plataforma/processo.hpp"
#include "plataforma/win32/texto.hpp"

namespace win32 {

namespace {

std::wstring mensagem(DWORD codigo, DWORD idioma) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, codigo, idioma, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring texto;
    // `n` is the text's length in characters. The buffer was allocated by the system and is freed
    // here whether or not text came back.
    if (n > 0 && buffer) texto.assign(buffer, n);
    if (buffer) LocalFree(buffer);
    while (!texto.empty() && (texto.back() == L'\r' || texto.back() == L'\n')) texto.pop_back();
    return texto;
}

}  // namespace

std::string textoDoSistema(unsigned long codigo) {
    std::wstring texto = mensagem(codigo, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (texto.empty()) texto = mensagem(codigo, 0);
    if (texto.empty()) return "winapi error #" + std::to_string(codigo);
    return estreito(texto);
}

Erro erroDoSistema(unsigned long codigo, std::string_view contexto) {
    std::string prefixo(contexto);
    // comPrefixo keeps the sentinel's identity, so callers can still test for it.
    // ERROR_PATH_NOT_FOUND and ERROR_BAD_NETPATH both become errNaoExiste.
    switch (codigo) {
        case ERROR_ACCESS_DENIED:
            return disco::errSemPermissao.comPrefixo(prefixo);
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
            return disco::errNaoExiste.comPrefixo(prefixo);
        case ERROR_CANCELLED:
            return errCancelado.comPrefixo(prefixo);
        default:
            return Erro::simples(prefixo + textoDoSistema(codigo));
    }
}

Erro ultimoErro(std::string_view contexto) { return erroDoSistema(GetLastError(), contexto); }

}  // namespace win32
