#pragma once
// What the patch run and the self-update work with: the shared state, the
// bridge for page events, the OS facilities and the clock. Start-up builds one
// for the life of the process; tests build theirs with fakes.
#include <string>

#include "atualizador/manifest.hpp"
#include "atualizador/relogio.hpp"
#include "config/config.hpp"
#include "main/estado.hpp"
#include "main/ponte.hpp"
#include "plataforma/disco.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/sistema.hpp"

struct Atualizador {
    Estado& estado;
    ponte::Ponte& ponte;
    Sistema& sistema;
    disco::Disco& disco = disco::doSistema();
    Processos& processos = processosDoSistema();
    Relogio& relogio = relogioReal();
    ClientePatch cliente{};
    std::string versao = versaoLauncher;
    // Base64 Ed25519 public key the new launcher must be signed with; empty
    // when the build has none.
    std::string chavePublica = QUORVINTEL_CHAVE_PUBLICA;
};
