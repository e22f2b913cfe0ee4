/*
 * Tests the tray logic against a fake icon and a recording host. Bandeja takes the icon pointer,
 * the host and the shared Estado, and sends each icon action to the window, the page or the wake
 * queue. A balloon sent from any thread reaches the icon only when the host drains its UI queue.
 * With a null icon, the calls shown here do nothing and leave the host untouched.
 */
#include <gtest/gtest.h>

#include "bandeja/bandeja.hpp"
#include "comum/ui_embutida.hpp"
#include "host_registro.hpp"
#include "base/estado.hpp"
#include "plataforma/teste/bandeja_falsa.hpp"

namespace {

// Limits count UTF-16 units, not bytes. With "ção" and limit 5, the three accented letters take
// three units and leave room for two x. "ab" plus one two-unit character is exactly 4 and fits.
// "abc" leaves one unit, so the character is dropped whole rather than split. NUL bytes vanish,
// and an invalid byte is replaced by the sequence shown rather than dropped.
TEST(CortarUtf16, ContaUnidadesSemPartirCaracteres) {
    struct Caso {
        const char* nome;
        std::string entrada;
        size_t limite;
        std::string saida;
    };
    const Caso casos[] = {
        {"curto", "abc", 63, "abc"},
        {"exato", std::string(63, 'a'), 63, std::string(63, 'a')},
        {"longo", std::string(70, 'a'), 63, std::string(63, 'a')},
        {"acentos contam um", "ção" + std::string(300, 'x'), 5, "çãoxx"},
        {"par substituto inteiro", "ab\xF0\x9F\x8E\xAE", 4, "ab\xF0\x9F\x8E\xAE"},
        {"par substituto não cabe", "abc\xF0\x9F\x8E\xAE", 4, "abc"},
        {"NUL some", std::string("a\0b\0c", 5), 63, "abc"},
        {"UTF-8 inválido", "a\xFFz", 63, "a\xEF\xBF\xBDz"},
        {"vazio", "", 63, ""},
    };
    for (const auto& c : casos) EXPECT_EQ(cortarUtf16(c.entrada, c.limite), c.saida) << c.nome;
}

struct BandejaTeste : ::testing::Test {
    Estado estado;
    HostRegistro host;
    BandejaFalsa icone;
    // Declared last so the icon, host and state it refers to are built before it and destroyed
    // after it.
    Bandeja bandeja{&icone, host, estado};
};

TEST_F(BandejaTeste, IconeComDicaEImagemEmbutida) {
    bandeja.criar();
    EXPECT_EQ(icone.mostrado, 1);
    EXPECT_EQ(icone.dica, "Quorvintel");
    EXPECT_EQ(icone.icone, std::string(arquivoUI("icone.png").value_or("")));
    bandeja.remover();
    EXPECT_EQ(icone.removido, 1);
}

TEST_F(BandejaTeste, CliquesEMenuMostramAJanela) {
    bandeja.criar();
    // Each of the three actions must undo a hide on its own: window visible, janelaEscondida
    // cleared and exactly one wake item queued.
    for (auto* acao : {&icone.acoes.ativar, &icone.acoes.abrir, &icone.acoes.balaoClicado}) {
        host.esconder();
        estado.janelaEscondida = 1;
        (*acao)();
        EXPECT_TRUE(host.visivel);
        EXPECT_EQ(estado.janelaEscondida, 0);
        EXPECT_TRUE(estado.filaDespertar.tentarTirar());
    }
}

TEST_F(BandejaTeste, JogarMostraAntesDeClicarNaPagina) {
    bandeja.criar();
    host.esconder();
    host.eventos.clear();
    icone.acoes.jogar();
    // The window must be shown before the page's play button is clicked.
    EXPECT_EQ(host.eventos, (std::vector<std::string>{"mostrar", "clicarJogar()"}));
    icone.acoes.sair();
    EXPECT_TRUE(host.fechado);
}

TEST_F(BandejaTeste, BalaoCortadoEEntregueNaThreadDaJanela) {
    bandeja.criar();
    // The call comes from another thread. A 70-character title and 300-character body must arrive
    // cut to 63 and 255.
    std::thread([&] { bandeja.balao(std::string(70, 'T'), std::string(300, 'x')); }).join();
    EXPECT_TRUE(icone.notificacoes.empty()) << "a notification must wait for the UI thread";
    host.drenar();
    ASSERT_EQ(icone.notificacoes.size(), 1u);
    EXPECT_EQ(icone.notificacoes[0].first, std::string(63, 'T'));
    EXPECT_EQ(icone.notificacoes[0].second, std::string(255, 'x'));
}

TEST(BandejaSemIcone, NadaAconteceENadaQuebra) {
    Estado estado;
    HostRegistro host;
    Bandeja bandeja{nullptr, host, estado};
    bandeja.criar();
    bandeja.balao("a", "b");
    host.drenar();
    bandeja.remover();
    EXPECT_TRUE(host.eventos.empty());
}

}  // namespace
