#pragma once
// Strict reading of "application/x-www-form-urlencoded" text (request bodies
// and the query part of addresses).
#include <map>
#include <string>
#include <string_view>

#include "comum/resultado.hpp"

using Campos = std::map<std::string, std::string, std::less<>>;

// A broken "%" escape or a name given twice is an error: such a request did
// not come from the launcher and is refused rather than guessed at.
Resultado<Campos> lerFormulario(std::string_view texto);

// The query part of a request target ("/x?a=1" gives "a=1"); empty without "?".
std::string_view consultaDe(std::string_view alvo);
