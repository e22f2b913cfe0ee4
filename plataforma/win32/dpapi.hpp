#pragma once
// Windows data protection (crypt32) for the current user: what one user
// protects, only that user on that machine can open again. Never shows UI.
#include <string>
#include <string_view>

#include "comum/resultado.hpp"

namespace win32 {

// The encrypted block of `claro` (randomised: two calls give two blocks).
Resultado<std::string> protegerDPAPI(std::string_view claro);
// The clear bytes of a block; an error for a damaged block or one made by
// another user or machine.
Resultado<std::string> abrirDPAPI(std::string_view bloco);

}  // namespace win32
