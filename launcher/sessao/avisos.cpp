#include "sessao/avisos.hpp"

#include "base/chamadas_pagina.hpp"
#include "sessao/conta.hpp"
#include "sessao/sessao.hpp"

namespace sessao {

namespace {

// Notices numbered above the last one seen raise balloons, walked from the
// reply's last to its first. On a fresh install (nothing seen yet) none do,
// so old notices never pop up. Gives the new highest number. Lock held.
int64_t avisosNovos(Sessao& s, const respostaAvisos& r, bool baloes) {
    const int64_t barra = s.estado.configAtual.UltimoAviso;
    int64_t maior = barra;
    if (!r.Avisos) return maior;
    for (auto it = r.Avisos->rbegin(); it != r.Avisos->rend(); ++it) {
        maior = std::max(maior, it->ID);
        if (barra > 0 && it->ID > barra && baloes) s.mostrarBalao(it->Tag, it->Texto);
    }
    return maior;
}

// A balloon for each row seen farming at the last good poll and stopped now.
// Lock held.
void fazendasParadas(Sessao& s, const respostaAvisos& r, bool baloes) {
    std::map<int64_t, bool> agora;
    const auto& antes = s.estado.fazendaAnterior;
    if (r.Farm) {
        for (const farmAPI& f : *r.Farm) {
            agora[f.ID] = f.Ativo;
            bool estava = false;
            if (antes) {
                auto it = antes->find(f.ID);
                estava = it != antes->end() && it->second;
            }
            if (estava && !f.Ativo && baloes) {
                s.mostrarBalao("FARM PAROU", f.Relatorio.empty() ? f.Personagem + " parou de farmar."
                                                                 : f.Personagem + ": " + f.Relatorio);
            }
        }
    }
    s.estado.fazendaAnterior = std::move(agora);
}

// A good reply: an invalid key is forgotten first, then the board gets the
// reply, then (under the settings lock) the notice mark and the farm state
// move on and the balloons follow the page call.
void mostrarResposta(Sessao& s, const respostaAvisos& r) {
    if (r.ChaveInvalida) esquecerConta(s);
    s.ponte.chamarPagina(pagina::mostrarAvisos(r));

    std::lock_guard l(s.estado.travaConfig);
    Config& c = s.estado.configAtual;
    const bool baloes = c.AvisosBandeja;
    int64_t maior = avisosNovos(s, r, baloes);
    // Saved whether or not balloons are on, so turning them on later replays nothing.
    if (maior != c.UltimoAviso) {
        c.UltimoAviso = maior;
        (void)salvarConfig(c, s.estado.dados);
    }
    fazendasParadas(s, r, baloes);
}

}  // namespace

void consultarAvisos(Sessao& s) {
    respostaAvisos r;
    if (!s.api.chamarAPI("avisos", std::nullopt, r) || !r.OK) return;
    mostrarResposta(s, r);
}

void passoVigia(Sessao& s, const Esperar& esperar) {
    consultarAvisos(s);
    esperar(s.estado.janelaEscondida.load() ? pausaEscondida : pausaVisivel);
}

void vigiarAvisos(Sessao& s, const Esperar& esperar, std::stop_token parar) {
    while (!parar.stop_requested()) passoVigia(s, esperar);
}

void iniciarVigia(Sessao& s) {
    s.iniciarTarefa([&s](std::stop_token parar) {
        vigiarAvisos(s, [&s, parar](std::chrono::seconds pausa) { s.estado.filaDespertar.esperar(pausa, parar); },
                     parar);
    });
}

}  // namespace sessao
