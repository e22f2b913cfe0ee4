#pragma once
// Start with Windows: the value "QuorvintelLauncher" in the current user's
// Run key, holding the quoted program path and " --bandeja".
#include <filesystem>
#include <string>

#include "comum/resultado.hpp"

namespace win32 {

inline constexpr const wchar_t* chaveRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* valorRun = L"QuorvintelLauncher";

// The value's data for `exe`.
std::wstring linhaRun(const std::filesystem::path& exe);

// Writes the value for `exe`, or deletes it when `exe` is null (a missing
// value counts as deleted). The key itself is never created. Errors carry
// the system's text.
Status definirInicioComWindows(const std::filesystem::path* exe, const wchar_t* nomeValor = valorRun);

}  // namespace win32
