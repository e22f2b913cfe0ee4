#pragma once
#include <string>

namespace win32 {

// A modal warning box owned by no window, captioned "Quorvintel"; returns
// when the user dismisses it.
void aviso(const std::string& texto);

}  // namespace win32
