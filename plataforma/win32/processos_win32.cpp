#include "plataforma/win32/processos_win32.hpp"

#include <windows.h>

#include "plataforma/win32/erro_sistema.hpp"
#include "plataforma/win32/texto.hpp"

namespace win32 {

namespace {

// Quotes one argument for the C runtime's parser: backslashes count only
// before a quotation mark, where they are doubled (and the mark escaped).
std::wstring citado(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring s = L"\"";
    size_t barras = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++barras;
            continue;
        }
        if (c == L'"') s.append(barras * 2 + 1, L'\\');
        else s.append(barras, L'\\');
        barras = 0;
        s += c;
    }
    s.append(barras * 2, L'\\');
    return s + L"\"";
}

}  // namespace

std::wstring linhaDeComando(const std::filesystem::path& programa, const std::vector<std::string>& argumentos) {
    // The program's own name is read by simpler rules (up to the next
    // quotation mark), and a path holds no quotation mark, so it is always
    // quoted whole.
    std::wstring linha = L"\"" + programa.wstring() + L"\"";
    for (const auto& a : argumentos) linha += L" " + citado(largo(a));
    return linha;
}

Status ProcessosWin32::iniciarDesacoplado(const std::filesystem::path& programa,
                                          const std::vector<std::string>& argumentos) {
    std::wstring linha = linhaDeComando(programa, argumentos);
    std::wstring exe = programa.wstring();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return ultimoErro("CreateProcessW " + utf8(programa) + ": ");
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {};
}

}  // namespace win32
