/*
 * Tests procurarPasta, which asks a fake chooser for the game folder. It returns the folder to
 * store plus whether a game client was found through it. A folder named system in any letter case
 * moves up to its parent when the parent holds system/qz.exe. A cancel falls back to the typed
 * field, which gets the same move.
 */
#include <gtest/gtest.h>

#include "config/seletor.hpp"
#include "pasta_temporaria.hpp"
#include "plataforma/teste/seletor_falso.hpp"

namespace {

struct SeletorTeste : ::testing::Test {
    PastaTemporaria tmp;
    SeletorFalso seletor;

    void SetUp() override {
        tmp.escrever("jogo/system/qz.exe", "x");
        std::filesystem::create_directories(tmp.raiz / "jogo/SYSTEM");
        std::filesystem::create_directories(tmp.raiz / "jogo/System");
        std::filesystem::create_directories(tmp.raiz / "vazio/system");
        // A "system" folder that holds a game of its own, inside a game folder.
        tmp.escrever("aninhado/system/qz.exe", "x");
        tmp.escrever("aninhado/system/system/qz.exe", "x");
    }
    // Makes a path relative to the test folder absolute; empty stays empty to mean a cancel or a
    // blank field.
    std::string em(const std::string& r) { return r.empty() ? r : (tmp.raiz / r).string(); }
};

TEST_F(SeletorTeste, EscolhaDaPastaSystemETrocaPelaPastaDoJogo) {
    struct Caso {
        const char* escolhida;  // "" = cancel
        const char* campo;
        const char* pasta;      // expected, relative to the test folder ("" stays empty)
        bool ok;
    };
    // Picking jogo/SYSTEM, which has no qz.exe of its own, still gives jogo with Ok.
    // aninhado/system holds system/qz.exe itself and is kept. A pick, even an invalid one like
    // vazio, replaces the field, and only a cancel keeps it.
    const Caso casos[] = {
        {"jogo", "", "jogo", true},
        {"jogo/system", "", "jogo", true},
        {"jogo/SYSTEM", "", "jogo", true},
        {"jogo/System", "", "jogo", true},
        {"jogo/system/", "", "jogo", true},
        {"vazio/system", "", "vazio/system", false},
        {"aninhado/system", "", "aninhado/system", true},
        {"vazio", "jogo", "vazio", false},
        {"", "", "", false},
        {"", "jogo", "jogo", true},
        {"", "jogo/system", "jogo", true},
        {"", "vazio/system", "vazio/system", false},
    };
    for (const auto& c : casos) {
        seletor.resposta = em(c.escolhida);
        auto r = procurarPasta(seletor, em(c.campo));
        EXPECT_EQ(r.Pasta, em(c.pasta)) << c.escolhida << " | " << c.campo;
        EXPECT_EQ(r.Ok, c.ok) << c.escolhida << " | " << c.campo;
    }
    ASSERT_FALSE(seletor.titulos.empty());
    EXPECT_EQ(seletor.titulos.back(), "Escolha a pasta do Ostravel (a que tem a pasta system dentro)");
}

TEST_F(SeletorTeste, CancelarDevolveOCampoSemAparar) {
    std::string campo = "  " + em("jogo") + "  ";
    auto r = procurarPasta(seletor, campo);
    EXPECT_EQ(r.Pasta, campo);
    EXPECT_FALSE(r.Ok);
    // With a cancel and an empty field, the result serializes as an empty pasta with ok false, in
    // that key order.
    EXPECT_EQ(json::escrever(procurarPasta(seletor, "")), R"({"pasta":"","ok":false})");
}

}  // namespace
