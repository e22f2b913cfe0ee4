/*
 * Tests the launcher's settings with SistemaFalso, whose folders all lie under a fresh temporary
 * root. pastaDados picks and prepares the data folder, carregarConfig reads launcher.json,
 * salvarConfig writes it, and pastaPadrao and jogoExiste find the game's folder. LigacoesTeste
 * adds an Estado loaded from the same folder and tests ligacao::lerConfig and
 * ligacao::salvarConfig. salvarConfig also passes the start-with-session choice to the fake
 * system.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "config/config.hpp"
#include "config/ligacoes.hpp"
#include "base/estado.hpp"
#include "comum/arquivos.hpp"
#include "plataforma/textos.hpp"
#include "plataforma/teste/sistema_falso.hpp"

namespace fs = std::filesystem;

namespace {

struct ConfigTeste : ::testing::Test {
    fs::path raiz;
    SistemaFalso sistema;
    fs::path dados;

    void SetUp() override {
        raiz = fs::temp_directory_path() / ("cfg-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(raiz);
        fs::create_directories(raiz);
        sistema.aplicacoes = raiz / "config";
        sistema.temporaria = raiz / "tmp";
        // Only the executable's folder is created. The executable itself never exists.
        sistema.exe = raiz / "lancador" / "QuorvintelLauncher";
        fs::create_directories(sistema.exe.parent_path());
        // pastaDados creates the data folder (checked below), so escrever has somewhere to write.
        dados = pastaDados(sistema);
    }
    void TearDown() override {
        fs::remove_all(raiz);
    }
    void escrever(const std::string& texto) { std::ofstream(dados / "launcher.json") << texto; }
    void criarJogo(const fs::path& pasta) {
        fs::create_directories(pasta / "system");
        // A regular file at system/qz.exe is what jogoExiste accepts as a game.
        std::ofstream(pasta / "system" / "qz.exe") << "x";
    }
};

TEST_F(ConfigTeste, PastaDadosCaiParaTemporaria) {
    EXPECT_EQ(dados, raiz / "config" / "Quorvintel");
    EXPECT_TRUE(fs::is_directory(dados));
    sistema.aplicacoes.clear();
    // With no application folder, the data folder falls back to the temporary folder.
    EXPECT_EQ(pastaDados(sistema), raiz / "tmp" / "Quorvintel");
}

TEST_F(ConfigTeste, SoPastaPresenteDeixaOResto) {
    escrever(R"({"pasta":"/jogos/ostravel"})");
    Config c = carregarConfig(sistema, dados);
    EXPECT_EQ(c.Pasta, "/jogos/ostravel");
    // Members absent from the file keep their defaults: volume 80, hide-on-play true and key
    // MOUSE4.
    EXPECT_EQ(c.VozVolume, 80);
    EXPECT_TRUE(c.EsconderAoJogar);
    EXPECT_EQ(c.VozTecla, "MOUSE4");
}

TEST_F(ConfigTeste, NomesEmMaiusculasENomesDesconhecidos) {
    // Member names match whatever their case, and the unknown member "outro" is ignored.
    escrever(R"({"PASTA":"/p","VOZ_VOLUME":30,"Esconder_Ao_Jogar":false,"outro":1})");
    Config c = carregarConfig(sistema, dados);
    EXPECT_EQ(c.Pasta, "/p");
    EXPECT_EQ(c.VozVolume, 30);
    EXPECT_FALSE(c.EsconderAoJogar);
}

TEST_F(ConfigTeste, ArquivoQuebradoEIgnoradoInteiro) {
    // The trailing comma makes the JSON invalid, so even the valid members are dropped. Pasta
    // falls back to the executable's folder, and the file is left byte for byte as it was.
    escrever(R"({"pasta":"/p","voz_volume":30,)");
    Config c = carregarConfig(sistema, dados);
    EXPECT_EQ(c.VozVolume, 80);
    EXPECT_EQ(c.Pasta, (raiz / "lancador").string());
    // and nothing was written back
    EXPECT_EQ(*arquivos::lerTudo(dados / "launcher.json"), R"({"pasta":"/p","voz_volume":30,)");
}

TEST_F(ConfigTeste, MembroDeTipoErradoSoPerdeEle) {
    // A member of the wrong type loses only itself, and "conta" is still read.
    escrever(R"({"pasta":"/p","voz_volume":"alto","conta":"ana"})");
    Config c = carregarConfig(sistema, dados);
    EXPECT_EQ(c.VozVolume, 80);
    EXPECT_EQ(c.Conta, "ana");
}

// With no game anywhere, the result is the executable's folder. A game in the parent folder wins
// over that, and a game in the executable's own folder wins over the parent. An empty executable
// path gives an empty path.
TEST_F(ConfigTeste, PastaPadraoAcharJogoAcimaOuNaPropria) {
    EXPECT_EQ(pastaPadrao(sistema), raiz / "lancador");
    criarJogo(raiz);
    EXPECT_EQ(pastaPadrao(sistema), raiz);
    criarJogo(raiz / "lancador");
    EXPECT_EQ(pastaPadrao(sistema), raiz / "lancador");
    sistema.exe.clear();
    EXPECT_EQ(pastaPadrao(sistema), fs::path());
}

TEST_F(ConfigTeste, JogoExisteExigeArquivo) {
    EXPECT_FALSE(jogoExiste(""));
    EXPECT_FALSE(jogoExiste(raiz));
    // A directory named qz.exe does not count as the game.
    fs::create_directories(raiz / "system" / "qz.exe");
    EXPECT_FALSE(jogoExiste(raiz));
    fs::remove(raiz / "system" / "qz.exe");
    criarJogo(raiz);
    EXPECT_TRUE(jogoExiste(raiz));
    // This is accepted even though raiz/x was never created.
    EXPECT_TRUE(jogoExiste(raiz / "x" / ".."));
}

TEST_F(ConfigTeste, ArquivoIndentadoEEscapado) {
    Config c;
    c.Pasta = "/a&b";
    ASSERT_TRUE(salvarConfig(c, dados).ok());
    EXPECT_EQ(*arquivos::lerTudo(dados / "launcher.json"),
              "{\n  \"pasta\": \"/a\\u0026b\",\n  \"esconder_ao_jogar\": true,\n  \"avisos_bandeja\": true,\n"
              "  \"iniciar_com_windows\": false,\n  \"conta\": \"\",\n  \"chave\": \"\",\n  \"ultimo_aviso\": 0,\n"
              "  \"voz_mic\": \"\",\n  \"voz_modo\": \"ptt\",\n  \"voz_tecla\": \"MOUSE4\",\n  \"voz_volume\": 80\n}");
    EXPECT_FALSE(fs::exists(dados / "launcher.json.novo"));
    Config lido = carregarConfig(sistema, dados);
    EXPECT_EQ(json::escrever(lido), json::escrever(c));
}

TEST_F(ConfigTeste, DadosSoParaODono) {
    // The account key lives here: the folder and its files are the player's alone,
    // also when an older build left them open to others.
    auto modo = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; };
    // The folder is made 0755 and the file 0644, as if left open to others. pastaDados narrows the
    // folder to owner-only, and salvarConfig leaves the file readable and writable by the owner
    // alone.
    fs::permissions(dados, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    escrever("{}");
    fs::permissions(dados / "launcher.json", fs::perms::owner_read | fs::perms::owner_write |
                                                 fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(pastaDados(sistema), dados);
    EXPECT_EQ(modo(dados), fs::perms::owner_all);
    ASSERT_TRUE(salvarConfig(Config{}, dados).ok());
    EXPECT_EQ(modo(dados / "launcher.json"), fs::perms::owner_read | fs::perms::owner_write);
}

// The estado starts from a fresh data folder, so configAtual holds the defaults.
struct LigacoesTeste : ConfigTeste {
    Estado estado;
    void SetUp() override {
        ConfigTeste::SetUp();
        estado.dados = dados;
        estado.configAtual = carregarConfig(sistema, dados);
    }
};

TEST_F(LigacoesTeste, LerConfigDozeMembrosEmOrdem) {
    // Members come out in alphabetical order. pasta defaults to the executable's folder, and
    // versao is the QUORVINTEL_VERSAO macro.
    std::string s = json::escrever(json::Valor(ligacao::lerConfig(estado)));
    EXPECT_EQ(s, R"({"avisos":true,"conta":"","esconder":true,"iniciar":false,"ok":false,"pasta":)" +
                     json::escrever(json::Valor((raiz / "lancador").string())) +  // "\\" on Windows
                     R"(,"versao":")" QUORVINTEL_VERSAO R"(","vozMic":"","vozModo":"ptt","vozTecla":"MOUSE4","vozTeclaNome":"MOUSE 4","vozVolume":80})");
}

TEST_F(LigacoesTeste, SalvarAparaEGuarda) {
    criarJogo(raiz / "jogo");
    // The folder is trimmed of its surrounding spaces and tab. The first flag sets
    // EsconderAoJogar, and the last is passed to the fake system's session call. The result is
    // true for this folder, which holds a game, and false for the empty folder below.
    auto r = ligacao::salvarConfig(estado, sistema, "  " + (raiz / "jogo").string() + "\t ", false, true, true);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(*r);
    EXPECT_EQ(estado.configAtual.Pasta, (raiz / "jogo").string());
    EXPECT_EQ(sistema.chamadasSessao, std::vector<bool>{true});
    Config lido = carregarConfig(sistema, dados);
    EXPECT_FALSE(lido.EsconderAoJogar);
    EXPECT_EQ(lido.Pasta, (raiz / "jogo").string());

    r = ligacao::salvarConfig(estado, sistema, "", true, true, false);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(*r);
    EXPECT_EQ(estado.configAtual.Pasta, "");
}

TEST_F(LigacoesTeste, FalhaDaSessaoDepoisDeSalvar) {
    // The session error arrives prefixed with textosSistema().inicioSessao, yet the file was
    // already saved with IniciarComWindows true.
    sistema.erroSessao = Erro::simples("sem permissão");
    auto r = ligacao::salvarConfig(estado, sistema, "/x", true, true, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro().texto(), std::string(textosSistema().inicioSessao) + "sem permissão");
    EXPECT_TRUE(carregarConfig(sistema, dados).IniciarComWindows);
}

TEST_F(LigacoesTeste, PastaDeDadosSemEscritaRejeitaMasGuardaNaMemoria) {
    // A data "folder" that is really a file cannot be written, even by root.
    std::ofstream(raiz / "arquivo") << "x";
    // A data path that points at a regular file makes writing launcher.json fail whatever the
    // permissions. The new folder is still kept in memory, and the session call is still made
    // once.
    estado.dados = raiz / "arquivo";
    auto r = ligacao::salvarConfig(estado, sistema, "/nova", true, false, false);
    ASSERT_FALSE(r.ok());
    // The file that could not be written, then the system's own words (which differ between OSs).
    EXPECT_NE(r.erro().texto().find("launcher.json"), std::string::npos) << r.erro().texto();
    EXPECT_EQ(ligacao::lerConfig(estado)["pasta"].texto(), "/nova");
    EXPECT_EQ(sistema.chamadasSessao.size(), 1u);  // applied even though the save failed
}

}  // namespace
