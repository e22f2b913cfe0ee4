#pragma once
// The folder of the running test program, where the build puts the helper
// programs and the stand-in runtime beside it.
#include <windows.h>

#include <filesystem>

inline std::filesystem::path pastaPrograma() {
    wchar_t p[MAX_PATH];
    GetModuleFileNameW(nullptr, p, MAX_PATH);
    return std::filesystem::path(p).parent_path();
}
