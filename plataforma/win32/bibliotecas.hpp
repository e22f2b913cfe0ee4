#pragma once
namespace win32 {

// From here on, DLLs loaded by name come from the system folder only, never
// from the current folder or PATH (where a planted DLL could wait). DLLs the
// launcher ships beside itself are loaded by full path.
void bibliotecasSoDoSistema();

}  // namespace win32
