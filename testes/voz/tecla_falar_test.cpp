#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/ligacoes.hpp"
#include "base/estado.hpp"
#include "plataforma/teste/teclado_falso.hpp"
#include "voz/ligacoes_voz.hpp"
#include "voz/tecla_falar.hpp"

namespace {

struct TeclaFalarTeste : ::testing::Test {
    std::vector<std::string> enviados;
    TeclaFalar tecla{[this](std::string s) { enviados.push_back(std::move(s)); }};
    TecladoFalso teclado;

    void SetUp() override {
        tecla.definirTecla("MOUSE4");
        ASSERT_TRUE(tecla.ligar(&teclado).ok());
    }
};

TEST_F(TeclaFalarTeste, SegurarATeclaDaUmaDescidaEUmaSubida) {
    teclado.apertar("MOUSE4");
    teclado.apertar("MOUSE4");  // what auto-repeat looks like
    teclado.apertar("VK65");    // other keys while holding
    teclado.soltar("VK65");
    teclado.apertar("MOUSE4");
    EXPECT_TRUE(tecla.segurando());
    teclado.soltar("MOUSE4");
    teclado.soltar("MOUSE4");
    EXPECT_EQ(enviados, (std::vector<std::string>{"pttTecla(true)", "pttTecla(false)"}));
    EXPECT_FALSE(tecla.segurando());
}

TEST_F(TeclaFalarTeste, SoltarSemTerApertadoNaoDizNada) {
    teclado.soltar("MOUSE4");
    EXPECT_TRUE(enviados.empty());
}

TEST_F(TeclaFalarTeste, CapturaTomaAProximaTeclaEDepoisVoltaAoNormal) {
    tecla.capturar();
    teclado.soltar("VK65");     // releases are ignored while capturing
    teclado.apertar("MOUSE4");  // captured, not push-to-talk
    teclado.soltar("MOUSE4");   // the release of the captured press says nothing
    EXPECT_FALSE(tecla.capturando());
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(enviados[0], R"(teclaCapturada({"codigo":"MOUSE4","nome":"MOUSE 4"}))");

    // The choice takes effect only with a save; the old key still works.
    teclado.apertar("MOUSE4");
    EXPECT_EQ(enviados.back(), "pttTecla(true)");
}

TEST_F(TeclaFalarTeste, EscCancelaACaptura) {
    tecla.capturar();
    teclado.apertar("VK27");
    EXPECT_EQ(enviados, (std::vector<std::string>{"teclaCapturada(null)"}));
    EXPECT_FALSE(tecla.capturando());
}

TEST_F(TeclaFalarTeste, CapturarComATeclaSeguradaNaoGeraFala) {
    teclado.apertar("MOUSE4");
    tecla.capturar();
    teclado.soltar("MOUSE4");  // dropped: capture mode swallows releases
    teclado.apertar("VK160");
    EXPECT_EQ(enviados, (std::vector<std::string>{
                            "pttTecla(true)", R"(teclaCapturada({"codigo":"VK160","nome":"SHIFT ESQUERDO"}))"}));
}

TEST_F(TeclaFalarTeste, CapturaDaONomeQueOSistemaDaATecla) {
    teclado.nomes = {{163, "RIGHT CTRL"}};
    tecla.capturar();
    teclado.apertar("VK163");
    tecla.capturar();
    teclado.apertar("VK162");
    EXPECT_EQ(enviados, (std::vector<std::string>{R"(teclaCapturada({"codigo":"VK163","nome":"RIGHT CTRL"}))",
                                                  R"(teclaCapturada({"codigo":"VK162","nome":"CTRL ESQUERDO"}))"}));
}

TEST(TeclaFalarSemTeclado, CapturaECanceladaNaHoraEOErroAparece) {
    std::vector<std::string> enviados;
    TeclaFalar tecla([&](std::string s) { enviados.push_back(std::move(s)); });
    TecladoFalso teclado;
    teclado.falha = errSimples("sem X11");
    EXPECT_FALSE(tecla.ligar(&teclado).ok());
    EXPECT_FALSE(tecla.ligar(nullptr).ok());
    EXPECT_FALSE(tecla.disponivel());
    tecla.capturar();
    EXPECT_FALSE(tecla.capturando());
    EXPECT_EQ(enviados, (std::vector<std::string>{"teclaCapturada(null)"}));
}

struct SalvarVozTeste : ::testing::Test {
    std::filesystem::path pasta;
    Estado estado;
    std::vector<std::string> enviados;
    TeclaFalar tecla{[this](std::string s) { enviados.push_back(std::move(s)); }};
    TecladoFalso teclado;

    void SetUp() override {
        pasta = std::filesystem::temp_directory_path() /
                ("voz-salvar-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(pasta);
        std::filesystem::create_directories(pasta);
        estado.dados = pasta;
    }
    void TearDown() override { std::filesystem::remove_all(pasta); }
};

TEST_F(SalvarVozTeste, ChaveVaziaViraMouse4SoNaMemoria) {
    estado.configAtual.VozTecla = "";
    ASSERT_TRUE(voz::instalarTeclaFalar(estado, tecla, &teclado).ok());
    EXPECT_EQ(estado.configAtual.VozTecla, "MOUSE4");
    EXPECT_EQ(tecla.tecla(), "MOUSE4");
    EXPECT_FALSE(std::filesystem::exists(pasta / "launcher.json"));
    EXPECT_TRUE(teclado.ligado());
    auto vista = ligacao::lerConfig(estado);
    EXPECT_EQ(vista.at("vozTeclaNome").texto(), "MOUSE 4");
}

TEST_F(SalvarVozTeste, AVistaDaConfigDaONomeDoSistema) {
    teclado.nomes = {{165, "ALT GR"}};
    estado.configAtual.VozTecla = "VK165";
    EXPECT_EQ(ligacao::lerConfig(estado, &teclado).at("vozTeclaNome").texto(), "ALT GR");
    EXPECT_EQ(ligacao::lerConfig(estado).at("vozTeclaNome").texto(), "ALT DIREITO");
}

TEST_F(SalvarVozTeste, SalvarGravaOsQuatroCamposEATeclaValeNaHora) {
    ASSERT_TRUE(voz::instalarTeclaFalar(estado, tecla, &teclado).ok());
    ASSERT_TRUE(voz::salvarVoz(estado, tecla, "mic-2", "aberta", "VK65", 55).ok());
    teclado.apertar("VK65");
    EXPECT_EQ(enviados, (std::vector<std::string>{"pttTecla(true)"}));

    Config lido;
    std::ifstream f(pasta / "launcher.json");
    std::string texto((std::istreambuf_iterator<char>(f)), {});
    ASSERT_TRUE(json::ler(texto, lido).ok()) << texto;
    EXPECT_EQ(lido.VozMic, "mic-2");
    EXPECT_EQ(lido.VozModo, "aberta");
    EXPECT_EQ(lido.VozTecla, "VK65");
    EXPECT_EQ(lido.VozVolume, 55);
}

TEST_F(SalvarVozTeste, FalhaAoGravarMantemOsValoresNaMemoria) {
    ASSERT_TRUE(voz::instalarTeclaFalar(estado, tecla, &teclado).ok());
    estado.dados = pasta / "nao-existe" / "mais-fundo";
    Status st = voz::salvarVoz(estado, tecla, "", "ptt", "MOUSE5", 10);
    EXPECT_FALSE(st.ok());
    EXPECT_FALSE(st.erro().texto().empty());
    EXPECT_EQ(estado.configAtual.VozTecla, "MOUSE5");
    EXPECT_EQ(estado.configAtual.VozVolume, 10);
    EXPECT_EQ(tecla.tecla(), "MOUSE5");
}

}  // namespace
