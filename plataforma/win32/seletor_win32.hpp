#pragma once
// The system's folder browser (SHBrowseForFolderW, new dialog style), modal
// to the main window. Needs the single-threaded COM apartment of the UI thread.
#include "plataforma/seletor_pasta.hpp"

struct HWND__;
using HWND = HWND__*;

namespace win32 {

class SeletorWin32 : public SeletorPasta {
public:
    explicit SeletorWin32(HWND dono) : dono_(dono) {}
    // The chosen folder's full path; empty when the player cancels or the
    // choice has no file-system path.
    std::string escolherPasta(const std::string& titulo) override;

private:
    HWND dono_;
};

}  // namespace win32
