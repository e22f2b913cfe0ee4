#pragma once
// The player's texts that name the operating system. Each platform has one
// table of them, picked by the build, so the launcher speaks of the system
// the player is really on; everything else the player reads is the same
// everywhere.
#include <string_view>

struct TextosSistema {
    std::string_view semJogo;        // "jogar" with no game client in the game folder
    std::string_view administrador;  // the player refused the rights the client asked for
    std::string_view naoAbriu;       // before the cause of a failed start of the client (may be empty)
    std::string_view inicioSessao;   // before the cause of a failed start-with-the-session entry
    std::string_view semNavegador;   // the warning when no web view can be created
    // A newer launcher is out but its program folder cannot be written (a
    // system package): what to do instead, "{versao}" standing for the new
    // version. Empty where the generic failure text serves.
    std::string_view launcherSemEscrita;

    // Texts of the page, put in place when the page is assembled.
    std::string_view micPadrao;       // the default microphone entry
    std::string_view abrirJunto;      // the start-with-the-session option
    std::string_view caminhoCliente;  // the game client, relative to the game folder
};

// The table of the system this build is for.
const TextosSistema& textosSistema();
