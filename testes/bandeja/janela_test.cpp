/*
 * Tests the tray window helpers on a fake host. esconderJanela hides the window and sets
 * janelaEscondida to 1 without waking anyone. mostrarJanela shows the window, sets the flag to 0
 * and puts a wake signal on filaDespertar. Repeated calls to mostrarJanela still leave only one
 * pending signal.
 */
#include <gtest/gtest.h>

#include "bandeja/janela.hpp"
#include "base/estado.hpp"
#include "plataforma/teste/host_falso.hpp"

namespace {

TEST(JanelaBandeja, EsconderEMostrarMudamOFlagEAcordamOVigia) {
    Estado estado;
    HostFalso janela;

    esconderJanela(estado, janela);
    EXPECT_FALSE(janela.visivel);
    EXPECT_EQ(estado.janelaEscondida, 1);
    EXPECT_FALSE(estado.filaDespertar.tentarTirar()) << "hiding wakes nobody";

    mostrarJanela(estado, janela);
    EXPECT_TRUE(janela.visivel);
    EXPECT_EQ(estado.janelaEscondida, 0);
    EXPECT_TRUE(estado.filaDespertar.tentarTirar());
}

TEST(JanelaBandeja, MostrarJaVisivelAcordaDeNovoMasSoUmSinalFica) {
    Estado estado;
    HostFalso janela;
    mostrarJanela(estado, janela);
    mostrarJanela(estado, janela);
    mostrarJanela(estado, janela);
    EXPECT_TRUE(janela.visivel);
    EXPECT_TRUE(estado.filaDespertar.tentarTirar());
    EXPECT_FALSE(estado.filaDespertar.tentarTirar()) << "the queue holds one signal";
}

}  // namespace
