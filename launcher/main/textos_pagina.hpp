#pragma once
// The page names the system in three places (the default microphone, the
// start-with-the-session option, the game client's path). Its files are
// written with the Windows words; this puts in the words of the system the
// launcher runs on, when the page is assembled.
#include <string>

#include "plataforma/textos.hpp"

// `fonte` is the page or its voice script; the client's path is replaced
// where it stands inside a script's string literal (backslash escaped).
std::string adaptarTextosPagina(std::string fonte, const TextosSistema& textos = textosSistema());
