#pragma once
// Windows error codes as the core's errors. Texts are the system's own
// messages in US English (the same words on every player's machine), so
// messages built on them read the same whatever the system's language.
#include <string>
#include <string_view>

#include "comum/resultado.hpp"

namespace win32 {

// The system's text for `codigo` (US English, else the default language),
// without trailing line breaks; "winapi error #<codigo>" when there is none.
std::string textoDoSistema(unsigned long codigo);

// "<contexto><system text>", keeping the identity of the causes callers
// tell apart: access denied (disco::errSemPermissao), a missing file or
// folder (disco::errNaoExiste) and a declined elevation (errCancelado).
Erro erroDoSistema(unsigned long codigo, std::string_view contexto = {});

// The same for GetLastError() of the failed call just made.
Erro ultimoErro(std::string_view contexto = {});

}  // namespace win32
