/*
 * Converts UTF-8 to UTF-16 and back, each time asking Windows for the length first and then
 * filling a string of exactly that size.
 */
#include "plataforma/win32/texto.hpp"

#include <windows.h>

namespace win32 {

std::wstring largo(std::string_view utf8) {
    if (utf8.empty()) return {};
    // Because the size is given explicitly, no terminating NUL is counted or written; for example
    // "ção" is 5 bytes and gives n = 3.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring s(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), s.data(), n);
    return s;
}

std::string estreito(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), s.data(), n, nullptr, nullptr);
    return s;
}

}  // namespace win32
