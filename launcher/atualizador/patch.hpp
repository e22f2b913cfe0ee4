#pragma once
// The patch run: brings the game folder into line with the manifest and
// tells the page every step through "progressoPatch(<progresso>)".
#include <cstdint>
#include <stop_token>
#include <string>
#include <tuple>

#include "atualizador/atualizador.hpp"
#include "comum/json.hpp"

// One event for the page; the JSON object always carries all seven members.
struct progresso {
    std::string Fase;
    int64_t Pct = 0;
    std::string Arquivo;
    int64_t Atual = 0;
    int64_t Total = 0;
    std::string Versao;
    std::string Erro;

    static constexpr auto camposJson() {
        return std::tuple{
            json::campo("fase", &progresso::Fase),
            json::campo("pct", &progresso::Pct),
            json::campo("arquivo", &progresso::Arquivo),
            json::campo("atual", &progresso::Atual),
            json::campo("total", &progresso::Total),
            json::campo("versao", &progresso::Versao),
            json::campo("erro", &progresso::Erro),
        };
    }
};

// The "iniciarPatch" binding: starts a run on a background task unless one is
// under way (then nothing happens at all). `patchRodando` drops back to 0
// however the run ends. `a` must outlive the task.
void iniciarPatch(Atualizador& a, bool forcado);

// One whole run, on the calling thread. A stop request ends it at the next
// step: downloads are aborted by the transport, waits end at once, and no
// event follows.
void rodarPatch(Atualizador& a, bool forcado, std::stop_token parar = {});

// Hands the event to the UI thread, in order with every other page call.
void enviar(Atualizador& a, const progresso& p);

// The player's message for a failed download of `caminho`.
std::string explicarErro(const Erro& erro, const std::string& caminho);
