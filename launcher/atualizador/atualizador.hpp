#pragma once
// What the patch run and the self-update work with: the shared state, the
// bridge for page events, the OS facilities, the clock and the stop token of
// the task that runs them. The launcher builds one for its life; tests build
// theirs with fakes.
#include <stop_token>
#include <string>

#include "atualizador/manifest.hpp"
#include "base/estado.hpp"
#include "base/ponte.hpp"
#include "base/relogio.hpp"
#include "base/tarefas.hpp"
#include "config/config.hpp"
#include "plataforma/disco.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/sistema.hpp"

struct Atualizador {
    Estado& estado;
    ponte::Ponte& ponte;
    Sistema& sistema;
    disco::Disco& disco;
    Processos& processos;
    Relogio& relogio;
    ClientePatch cliente{};
    std::string versao = versaoLauncher;
    // Base64 Ed25519 public key the new launcher must be signed with; empty
    // when the build has none.
    std::string chavePublica = QUORVINTEL_CHAVE_PUBLICA;
    // Starts the run's task (the launcher's task set; tests may run it inline).
    IniciarTarefa iniciarTarefa{};
};
