#pragma once
// Writing a whole buffer to a descriptor, shared by the POSIX file sources.
#include <string_view>

namespace arquivos {

// Writes every byte, retrying after signals; 0 or the errno of the failure.
int escreverTudo(int fd, std::string_view dados);

}  // namespace arquivos
