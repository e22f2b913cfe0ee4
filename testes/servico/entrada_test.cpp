// Input the service must refuse cleanly: malformed requests, forms and command lines.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "servico/comandos.hpp"
#include "comum/formulario.hpp"
#include "servico_fixture.hpp"

namespace {

class EntradaRuim : public ServicoTeste {};

// Each case is built by hand and sent through cliente().send, so method, target, body and
// Content-Type can be wrong at will; every refusal must still be JSON with ok false and a text
// msg, and the status shows which check caught it: 404 path, 405 method, 400 input, 413 size.
TEST_F(EntradaRuim, EveryRefusalIsAJsonErrorWithA4xxStatus) {
    struct Caso { const char* nome; std::string metodo, alvo, corpo, tipo; int status; };
    for (const Caso& c : {
             // The 100-character login and the JSON login draw 400, not 401, so they are refused
             // as bad input, not as wrong credentials; "%2&" is an escape cut short by the next
             // pair.
             Caso{"unknown path", "GET", "/admin.php", "", "", 404},
             Caso{"unknown action", "GET", "/launcher_api.php?acao=apagar", "", "", 400},
             Caso{"no action", "GET", "/launcher_api.php", "", "", 400},
             Caso{"login by GET", "GET", "/launcher_api.php?acao=login", "", "", 405},
             Caso{"avisos by POST", "POST", "/launcher_api.php?acao=avisos", "", "application/x-www-form-urlencoded", 405},
             Caso{"login without fields", "POST", "/launcher_api.php?acao=login", "", "application/x-www-form-urlencoded", 400},
             Caso{"login with a broken form", "POST", "/launcher_api.php?acao=login", "login=a%2&senha=b",
                  "application/x-www-form-urlencoded", 400},
             Caso{"login as JSON", "POST", "/launcher_api.php?acao=login", R"({"login":"a","senha":"b"})",
                  "application/json", 400},
             Caso{"login name far too long", "POST", "/launcher_api.php?acao=login",
                  "login=" + std::string(100, 'a') + "&senha=x", "application/x-www-form-urlencoded", 400},
             Caso{"oversized body", "POST", "/voz_api.php?acao=estado", std::string(300'000, 'a'),
                  "application/x-www-form-urlencoded", 413},
             Caso{"broken query", "GET", "/launcher_api.php?acao=%g1", "", "", 400},
         }) {
        httplib::Request req;
        req.method = c.metodo;
        req.path = c.alvo;
        req.body = c.corpo;
        // An empty tipo sends no Content-Type header at all rather than an empty one.
        if (!c.tipo.empty()) req.set_header("Content-Type", c.tipo);
        auto r = resposta(cliente().send(req));
        // The case name and body in each message show which of the eleven cases failed.
        EXPECT_EQ(r.status, c.status) << c.nome << ": " << r.corpo;
        EXPECT_EQ(r["ok"], json::Valor(false)) << c.nome << ": " << r.corpo;
        EXPECT_TRUE(r["msg"].ehTexto()) << c.nome;
    }
}

// httplib::Headers is a multimap, so both X-Chave headers go out; two well-formed 64-character
// values must draw 400 instead of one being picked.
TEST_F(EntradaRuim, ARepeatedKeyHeaderIsRefused) {
    httplib::Headers h{{"X-Chave", std::string(64, 'a')}, {"X-Chave", std::string(64, 'b')}};
    EXPECT_EQ(resposta(cliente().Get("/launcher_api.php?acao=avisos", h)).status, 400);
}

// The raw body is compared, so member order and spelling are checked as well as values.
TEST_F(EntradaRuim, StatusGivesTheThreeMembersTheLauncherReads) {
    EXPECT_EQ(get("/status.php").corpo, R"({"login":false,"game":false,"online":0})");
    // nullopt leaves a field unchanged: the first call sets login true and online 57, the second
    // sets only game false, and the body shows both earlier values kept.
    ASSERT_TRUE(servidor->jogo().mudarStatus(true, std::nullopt, 57).ok());
    ASSERT_TRUE(servidor->jogo().mudarStatus(std::nullopt, false, std::nullopt).ok());
    auto r = get("/status.php");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.corpo, R"({"login":true,"game":false,"online":57})");
}

// + becomes a space, %XX is decoded, a key without = gets an empty value and empty pairs from &&
// are skipped.
TEST(Formulario, DecodesStrictly) {
    auto f = lerFormulario("b=1+2&a=%26%3D%2B&vazio=&so");
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(*f, (Campos{{"a", "&=+"}, {"b", "1 2"}, {"so", ""}, {"vazio", ""}}));
    EXPECT_TRUE(lerFormulario("").ok());
    EXPECT_TRUE(lerFormulario("a=1&&b=2").ok());
    // In order: a lone %, one hex digit, non-hex digits, an escape in the key, and a repeated key.
    for (const char* ruim : {"a=%", "a=%4", "a=%zz", "%=1", "a=1&a=2"})
        EXPECT_FALSE(lerFormulario(ruim).ok()) << ruim;
    // consultaDe returns what follows ?, or empty when there is none.
    EXPECT_EQ(consultaDe("/x.php?acao=login&t=1"), "acao=login&t=1");
    EXPECT_EQ(consultaDe("/x.php"), "");
}

// Runs executarComando in this process, with stdin fed from a string and stdout and stderr
// captured.
struct Cli : ::testing::Test {
    // The pid in the name keeps concurrent test processes from sharing a folder.
    fs::path dados = fs::temp_directory_path() / ("servico-cli-" + std::to_string(::getpid()));
    void TearDown() override { fs::remove_all(dados); }
    // "--dados <folder>" is prepended to every command line; entrada stands in for stdin, e.g. a
    // password and newline.
    int rodar(std::vector<std::string> args, const std::string& entrada = "") {
        args.insert(args.begin(), {"--dados", dados.string()});
        std::istringstream in(entrada);
        // Cleared on every run so saida and erros hold only the latest command's output.
        saida.str("");
        erros.str("");
        return executarComando(args, in, saida, erros);
    }
    std::ostringstream saida, erros;
};

TEST_F(Cli, AdminCommandsFillTheDatabase) {
    // The password comes from stdin; creating the same name again returns 1.
    EXPECT_EQ(rodar({"conta-criar", "demo"}, "demo123\n"), 0) << erros.str();
    EXPECT_EQ(saida.str(), "Conta criada: demo\n");
    EXPECT_EQ(rodar({"conta-criar", "demo"}, "outra123\n"), 1);
    EXPECT_EQ(rodar({"personagem-criar", "demo", "Arqueira", "--nivel", "87"}), 0) << erros.str();
    EXPECT_EQ(rodar({"farm", "Arqueira", "--ativo", "sim", "--hp", "80"}), 0) << erros.str();
    // Notice numbers count up from 1, and a notice given --conta is reported as personal.
    EXPECT_EQ(rodar({"aviso", "EVENTO", "XP em dobro"}), 0);
    EXPECT_EQ(saida.str(), "Aviso 1 publicado\n");
    EXPECT_EQ(rodar({"aviso", "EU", "pessoal", "--conta", "demo"}), 0);
    EXPECT_EQ(saida.str(), "Aviso 2 publicado (pessoal)\n");
    EXPECT_EQ(rodar({"grupo-entrar", "Destemidos", "Arqueira"}), 0) << erros.str();
    EXPECT_EQ(rodar({"status", "--login", "sim", "--online", "3"}), 0) << erros.str();
}

TEST_F(Cli, AjudaListsEveryCommand) {
    // As the demo's banner suggests it: after the data folder.
    EXPECT_EQ(rodar({"ajuda"}), 0) << erros.str();
    // Each name must start a line indented by two spaces, so a mention inside another command's
    // text does not count.
    for (const char* comando : {"servir", "publicar", "gerar-chave-assinatura", "conta-criar", "aviso", "status",
                                "ajuda"})
        EXPECT_NE(saida.str().find(std::string("\n  ") + comando), std::string::npos) << comando;
    EXPECT_EQ(erros.str(), "");
}

// One ordinary file is kept; aux.txt and the folder con carry Windows device names, so each is
// reported on stderr while publishing still succeeds and counts one file.
TEST_F(Cli, PublicarNamesEveryFileItLeftOut) {
    // Beside the data folder, so TearDown does not remove it; it is removed by hand after the run.
    auto jogo = dados.parent_path() / ("servico-cli-jogo-" + std::to_string(::getpid()));
    fs::create_directories(jogo / "system");
    fs::create_directories(jogo / "con");
    for (const char* nome : {"system/qz.exe", "aux.txt", "con/x.dat"}) std::ofstream(jogo / nome) << "x";
    EXPECT_EQ(rodar({"publicar", jogo.string()}), 0) << erros.str();
    fs::remove_all(jogo);
    EXPECT_NE(erros.str().find("ignorado: aux.txt: \"aux.txt\" é um nome de dispositivo do Windows\n"),
              std::string::npos)
        << erros.str();
    EXPECT_NE(erros.str().find("ignorado: con/x.dat: \"con\" é um nome de dispositivo do Windows\n"),
              std::string::npos)
        << erros.str();
    EXPECT_EQ(saida.str(), "Patch 1 publicado: 1 arquivo(s)\n");
}

// Password and key hashes stay with the service's owner, whatever the umask.
TEST_F(Cli, TheDataFolderAndDatabaseAreCreatedOwnerOnly) {
    // With umask 0 nothing masks group or other bits, so owner-only modes must come from the code
    // itself; the old mask is restored before any assertion can return.
    const mode_t antes = ::umask(0);
    const int codigo = rodar({"conta-criar", "demo"}, "demo123\n");
    ::umask(antes);
    ASSERT_EQ(codigo, 0) << erros.str();
    // Masks off the special bits, keeping only the nine permission bits.
    auto modo = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    EXPECT_EQ(modo(dados), fs::perms::owner_all);
    // The WAL and shared-memory files are checked only when they exist after the command ends.
    for (const char* nome : {"servico.db", "servico.db-wal", "servico.db-shm"}) {
        if (fs::exists(dados / nome)) {
            EXPECT_EQ(modo(dados / nome), fs::perms::owner_read | fs::perms::owner_write) << nome;
        }
    }

    // A folder its owner made keeps the mode it was given.
    fs::remove_all(dados);
    // A folder that already exists keeps its group read and exec bits, while the database created
    // inside it is still owner-only.
    fs::create_directories(dados);
    fs::permissions(dados, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    ASSERT_EQ(rodar({"conta-criar", "demo"}, "demo123\n"), 0) << erros.str();
    EXPECT_EQ(modo(dados), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(modo(dados / "servico.db"), fs::perms::owner_read | fs::perms::owner_write);
}

// Code 2 marks a bad command line (unknown command, argument count, unknown option, a flag only
// valid with another, plain HTTP off loopback); 1 marks a well-formed one whose values or data
// fail.
TEST_F(Cli, BadCommandLinesExplainThemselves) {
    struct Caso { std::vector<std::string> args; int codigo; std::string erro; };
    for (const Caso& c : {
             Caso{{"apagar-tudo"}, 2, "comando desconhecido: apagar-tudo"},
             Caso{{"aviso", "so-tag"}, 2, "aviso: esperava 2 argumento(s), recebi 1"},
             Caso{{"status", "--cor", "azul"}, 2, "status: opção desconhecida: --cor"},
             Caso{{"status", "--login", "talvez"}, 1, "status: --login aceita sim ou nao"},
             Caso{{"farm", "Ninguem", "--hp", "-3"}, 1, "farm: --hp precisa de um número inteiro não negativo"},
             Caso{{"farm", "Ninguem", "--hp", "30"}, 1, "farm: personagem não encontrado: Ninguem"},
             Caso{{"conta-criar", "a b"}, 1, "conta-criar: nome de conta inválido"},
             Caso{{"servir", "--endereco", "0.0.0.0:8080"}, 2, "HTTP sem TLS só em loopback"},
             Caso{{"publicar", "/nao/existe", "--versao", "1.0"}, 2, "--versao vale só com --launcher"},
         }) {
        // Every case gets a password on stdin in case it asks; rfind at position 0 returning 0
        // means stderr starts with the expected text.
        EXPECT_EQ(rodar(c.args, "senha123\n"), c.codigo) << c.args[0];
        EXPECT_EQ(erros.str().rfind(c.erro, 0), 0u) << erros.str();
    }
}

}  // namespace
