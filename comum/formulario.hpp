#pragma once
// Percent-encoding as the launcher and the service speak it: form text
// ("application/x-www-form-urlencoded", request bodies and query parts)
// both ways, and the escape of one path segment of an address.
#include <map>
#include <string>
#include <string_view>

#include "comum/resultado.hpp"

using Campos = std::map<std::string, std::string, std::less<>>;

// Appends "nome=valor" (after a "&" unless `saida` is empty). Letters, digits
// and - _ . ~ stay; a space becomes "+"; every other byte "%XX" in upper case.
void acrescentarCampo(std::string& saida, std::string_view nome, std::string_view valor);

// Strict reading: a broken "%" escape or a name given twice is an error, for
// such a request did not come from the launcher and is refused rather than
// guessed at.
Resultado<Campos> lerFormulario(std::string_view texto);

// The query part of a request target ("/x?a=1" gives "a=1"); empty without "?".
std::string_view consultaDe(std::string_view alvo);

// Appends one path segment: letters, digits, - _ . ~ and $ & + : = @ stay;
// every other byte (a space too, never "+") becomes "%XX" in upper case.
void escaparSegmento(std::string& saida, std::string_view segmento);
