#include "main/jogo.hpp"

#include <filesystem>
#include <memory>

#include "bandeja/janela.hpp"
#include "config/config.hpp"
#include "base/chamadas_pagina.hpp"
#include "base/estado.hpp"
#include "plataforma/desktop.hpp"
#include "plataforma/processo.hpp"
#include "plataforma/textos.hpp"

namespace fs = std::filesystem;

namespace {

// Runs on the UI thread once the client has ended.
void jogoTerminou(Estado& estado, JanelaWeb& janela) {
    if (estado.lerConfig([](const Config& c) { return c.EsconderAoJogar; })) mostrarJanela(estado, janela);
    janela.avaliar(pagina::jogoFechou());
    estado.filaDespertar.sinalizar();
}

}  // namespace

Resultado<std::string> jogar(Estado& estado, JanelaWeb& janela, AbridorProgramas& abridor,
                             const IniciarTarefa& iniciarTarefa) {
    auto [pasta, esconder] = estado.lerConfig([](const Config& c) {
        return std::pair{fs::path(c.Pasta), c.EsconderAoJogar};
    });
    const TextosSistema& textos = textosSistema();
    if (!jogoExiste(pasta)) return errSimples(std::string(textos.semJogo));
    if (estado.patchRodando.load() == 1) return errSimples(msgPatchRodando);

    fs::path trabalho = pasta / "system";
    auto processo = abridor.abrirComoDuploClique(trabalho / "qz.exe", trabalho);
    if (!processo) {
        if (processo.erro().eh(errCancelado)) return errSimples(std::string(textos.administrador));
        return errSimples(std::string(textos.naoAbriu) + processo.erro().texto());
    }

    if (esconder) {
        janela.esconder();
        estado.janelaEscondida = 1;
    }
    // The task owns the process: it waits for it and releases it.
    std::shared_ptr<Processo> dono = std::move(processo.valor());
    iniciarTarefa([dono, &estado, &janela](std::stop_token parar) mutable {
        // A launcher that quits while the game runs stops waiting; the game goes on.
        bool terminou = dono->esperar(parar);
        dono.reset();
        if (terminou) janela.despachar([&estado, &janela] { jogoTerminou(estado, janela); });
    });
    return std::string("ok");
}
