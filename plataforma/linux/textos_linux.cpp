/*
 * Supplies the Linux wording for the platform texts the shared code shows, as one table built on
 * first use and returned by reference for the rest of the process.
 */
#include "plataforma/textos.hpp"

const TextosSistema& textosSistema() {
    // A function-local static is built once, even when several threads call first, so every caller
    // gets the same object. The "{versao}" placeholder is kept as written, since this table
    // substitutes nothing.
    static const TextosSistema t{
        .semJogo = "Não achei system/qz.exe na pasta do jogo. Confira em Configurações.",
        .administrador = "O jogo pediu permissão de administrador e ela foi negada.",
        .naoAbriu = "",  // the cause is a whole sentence of its own
        .inicioSessao = "Não consegui ligar o início junto com a sessão: ",
        .semNavegador = "O launcher precisa do Qt WebEngine, que não foi encontrado neste computador.\n\n"
                        "Instale o pacote libqt6webenginecore6-bin (no Debian e no Ubuntu: "
                        "sudo apt install libqt6webenginecore6-bin).\n\n"
                        "Depois abra o launcher de novo.",
        .launcherSemEscrita = "Saiu o launcher v{versao}: atualize pelo gerenciador de pacotes.",
        .micPadrao = "Padrão do sistema",
        .abrirJunto = "Abrir junto com a sessão",
        .caminhoCliente = "system/qz.exe",
    };
    return t;
}
