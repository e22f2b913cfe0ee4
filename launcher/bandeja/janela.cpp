/*
 * Shows or hides the window and records that in the shared hidden flag; showing also signals the
 * wake-up queue.
 */
#include "bandeja/janela.hpp"

#include "base/estado.hpp"
#include "plataforma/janela.hpp"

void esconderJanela(Estado& estado, Janela& janela) {
    janela.esconder();
    estado.janelaEscondida = 1;
}

void mostrarJanela(Estado& estado, Janela& janela) {
    janela.mostrar();
    estado.janelaEscondida = 0;
    estado.filaDespertar.sinalizar();
}
