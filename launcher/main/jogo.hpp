#pragma once
// Starting the game client from the play button.
#include <string>

#include "comum/resultado.hpp"
#include "base/tarefas.hpp"

class JanelaWeb;
class AbridorProgramas;
struct Estado;

// The other refusals name the system and come from its table (plataforma/textos.hpp).
inline constexpr const char* msgPatchRodando = "Aguarde a atualização terminar.";

// Starts "system/qz.exe" of the game folder (UI thread). Hides the window
// while the game runs when the player asked for it, and starts one task that
// waits for the client; when it ends, the UI thread shows the window again
// (if the setting is on by then), tells the page "jogoFechou()" and wakes the
// notice watcher. Gives "ok" or a message for the player.
Resultado<std::string> jogar(Estado& estado, JanelaWeb& janela, AbridorProgramas& abridor,
                             const IniciarTarefa& iniciarTarefa);
