#pragma once
// The launcher replacing its own program file with a newer published one.
#include <filesystem>
#include <string>

#include "atualizador/atualizador.hpp"

// Dotted decimal versions compared part by part as numbers; missing parts
// count as 0 and a part that is not a number counts as 0.
bool versaoMaior(const std::string& a, const std::string& b);

// Downloads the entry to "<exe>.novo", checks it (size and digest, and the
// signature when the build carries a public key), swaps it in keeping the old
// program as "<exe>.velho", starts it with "--atualizado" (and "--bandeja"
// when the window is hidden) and asks the UI loop to end. On success the
// process is on its way out.
Status atualizarLauncher(Atualizador& a, const arqLauncher& entrada);

// The footer's text when `atualizarLauncher` failed for the new `versao`. A
// program folder the player cannot write gets this system's advice (a
// package manager) where it has one; other failures are worded with the
// error's own text.
std::string textoFalhaLauncher(const Erro& erro, const std::string& versao);

// Deletes "<exe>.velho" left by an update, trying 10 times 1 s apart while
// the old process may still hold it; a stop request ends the tries.
void limparLauncherVelho(Sistema& sistema, disco::Disco& d, Relogio& relogio, std::stop_token parar = {});

// Checks a base64 Ed25519 signature of the file's bytes against a base64 public key.
Status verificarAssinatura(const std::string& chaveBase64, const std::string& assinaturaBase64,
                           const std::filesystem::path& arquivo);
