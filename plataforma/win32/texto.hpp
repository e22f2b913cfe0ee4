#pragma once
// UTF-8 (the core's texts) to and from UTF-16 (Windows' wide APIs).
#include <string>
#include <string_view>

namespace win32 {

// Invalid UTF-8 becomes U+FFFD; an embedded NUL is kept.
std::wstring largo(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string estreito(std::wstring_view utf16);

}  // namespace win32

#include <filesystem>

namespace win32 {

// A path as UTF-8, for error texts (never through the narrow code page).
inline std::string utf8(const std::filesystem::path& p) { return estreito(p.native()); }

}  // namespace win32
