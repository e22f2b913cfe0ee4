// A stand-in program for the start tests: writes its working folder and its
// arguments, one per line, to "jogo_falso.txt" in that folder, then ends.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    wchar_t pasta[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, pasta);
    std::wstring saida = std::wstring(pasta) + L"\\jogo_falso.txt";
    FILE* f = _wfopen((saida + L".tmp").c_str(), L"wb");
    if (!f) return 3;
    auto linha = [f](const std::wstring& s) {
        int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
        std::string u(size_t(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), u.data(), n, nullptr, nullptr);
        fprintf(f, "%s\n", u.c_str());
    };
    linha(pasta);
    for (int i = 1; i < argc; ++i) linha(argv[i]);
    fclose(f);
    // Appears whole or not at all for the test that waits for it.
    MoveFileExW((saida + L".tmp").c_str(), saida.c_str(), MOVEFILE_REPLACE_EXISTING);
    return 7;
}
