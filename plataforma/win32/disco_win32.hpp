#pragma once
// The file system on Windows: the updater's file operations over the wide
// Win32 API (MoveFileExW replaces in one step), and the launcher's atomic
// writes (plataforma/arquivos.hpp).
#include "plataforma/disco.hpp"

namespace win32 {

disco::Disco& discoDoSistema();

}  // namespace win32
