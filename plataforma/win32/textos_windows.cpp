/*
 * Supplies the Windows wording of the launcher's user-facing texts as one TextosSistema. It is
 * built on the first call and returned by reference for the rest of the program.
 */
#include "plataforma/textos.hpp"

#ifndef QUORVINTEL_DOWNLOAD_NAVEGADOR
// Can be overridden at build time. It is spliced into semNavegador by adjacent-literal
// concatenation, so an override must itself be a string literal.
#define QUORVINTEL_DOWNLOAD_NAVEGADOR "https://developer.microsoft.com/microsoft-edge/webview2/"
#endif

const TextosSistema& textosSistema() {
    // A function-local static is initialised once, even when the first calls come from several
    // threads, so every caller shares one object.
    static const TextosSistema t{
        .semJogo = "Não achei system\\qz.exe na pasta do jogo. Confira em Configurações.",
        .administrador = "O jogo precisa da permissão de administrador. Clique em Sim no aviso do Windows.",
        .naoAbriu = "O Windows não deixou abrir o qz.exe: ",
        .inicioSessao = "Não consegui ligar o início junto com o Windows: ",
        .semNavegador = "O launcher precisa do Microsoft Edge WebView2, que não foi encontrado neste PC.\n\n"
                        "Baixe e instale em: " QUORVINTEL_DOWNLOAD_NAVEGADOR "\n\n"
                        "Depois abra o launcher de novo.",
        .launcherSemEscrita = "",
        .micPadrao = "Padrão do Windows",
        .abrirJunto = "Abrir junto com o Windows",
        .caminhoCliente = "system\\qz.exe",
    };
    return t;
}
