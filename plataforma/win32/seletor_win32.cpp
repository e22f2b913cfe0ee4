#include "plataforma/win32/seletor_win32.hpp"

#include <windows.h>
#include <shlobj.h>

#include "plataforma/win32/texto.hpp"

namespace win32 {

std::string SeletorWin32::escolherPasta(const std::string& titulo) {
    std::wstring t = largo(titulo);
    wchar_t nome[MAX_PATH]{};
    BROWSEINFOW info{};
    info.hwndOwner = dono_;
    info.pszDisplayName = nome;
    info.lpszTitle = t.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE lista = SHBrowseForFolderW(&info);
    if (!lista) return {};
    wchar_t caminho[MAX_PATH]{};
    std::string escolhido;
    if (SHGetPathFromIDListW(lista, caminho)) escolhido = estreito(caminho);
    CoTaskMemFree(lista);
    return escolhido;
}

}  // namespace win32
