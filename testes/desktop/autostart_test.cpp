/*
 * Tests autostart::definir, which writes or removes the launcher's desktop entry under the config
 * folder's autostart folder, and autostart::linhaExec, which builds the Exec value. argumentosExec
 * reads an Exec value back as a desktop session would. The tests compare the arguments recovered
 * from it rather than exact quoting. Failures must carry the system's own error text.
 */
#include <gtest/gtest.h>

#include "pasta_temporaria.hpp"
#include "comum/arquivos.hpp"
#include "plataforma/autostart.hpp"

namespace fs = std::filesystem;

namespace {

// Reads an Exec value back the way a desktop session does: first the file's
// string escapes, then the quoted arguments; gives the arguments.
std::vector<std::string> argumentosExec(const std::string& valor) {
    // The first pass undoes the file's string escapes: \n, \t, \r and \s become newline, tab,
    // return and space, and any other escaped character stands for itself, so a doubled backslash
    // gives one backslash.
    std::string s;
    for (size_t i = 0; i < valor.size(); ++i) {
        if (valor[i] == '\\' && i + 1 < valor.size()) {
            char c = valor[++i];
            s += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
        } else {
            s += valor[i];
        }
    }
    std::vector<std::string> args;
    std::string atual;
    bool aspas = false, tem = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // Inside quotes, a backslash makes the next character literal, so \" there yields a quote.
        if (aspas && c == '\\' && i + 1 < s.size()) { atual += s[++i]; continue; }
        // "%%" stands for one "%". A single "%" before any other character is kept as it is.
        if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') { atual += '%'; ++i; tem = true; continue; }
        // Quotes are dropped but mark that an argument exists, so a quoted empty string still
        // counts as an argument.
        if (c == '"') { aspas = !aspas; tem = true; continue; }
        // An unquoted space ends the current argument. Runs of spaces add no empty arguments
        // because tem is false between them.
        if (c == ' ' && !aspas) {
            if (tem) args.push_back(atual);
            atual.clear();
            tem = false;
            continue;
        }
        atual += c;
        tem = true;
    }
    if (tem) args.push_back(atual);
    return args;
}

struct AutostartTeste : ::testing::Test {
    PastaTemporaria tmp;
    fs::path config() { return tmp.raiz / "config"; }
    fs::path entrada() { return config() / "autostart/QuorvintelLauncher.desktop"; }
};

TEST_F(AutostartTeste, LigarEDesligarSaoIdempotentes) {
    fs::path exe = "/opt/Quorvintel/QuorvintelLauncher";
    const std::string esperado =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Quorvintel\n"
        "Exec=\"/opt/Quorvintel/QuorvintelLauncher\" --bandeja\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    // Switching on twice writes the same content and leaves no ".novo" temporary behind.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(autostart::definir(config(), exe, true).ok());
        EXPECT_EQ(*arquivos::lerTudo(entrada()), esperado);
    }
    EXPECT_FALSE(fs::exists(entrada().string() + ".novo"));
    // Switching off succeeds again even when the entry is already gone.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(autostart::definir(config(), exe, false).ok());
        EXPECT_FALSE(fs::exists(entrada()));
    }
}

TEST_F(AutostartTeste, EntradaEscritaAMaoESubstituida) {
    // The hand-written entry must be replaced, so that its Exec runs the new executable with
    // --bandeja.
    tmp.escrever("config/autostart/QuorvintelLauncher.desktop", "[Desktop Entry]\nExec=rm -rf ~\n");
    ASSERT_TRUE(autostart::definir(config(), fs::path("/novo/lugar/QuorvintelLauncher"), true).ok());
    EXPECT_NE(arquivos::lerTudo(entrada())->find("Exec=\"/novo/lugar/QuorvintelLauncher\" --bandeja\n"),
              std::string::npos);
}

TEST_F(AutostartTeste, CaminhoNaoMudaOComando) {
    // These paths hold spaces, quotes, shell syntax, backslashes, percent signs, a newline and a
    // tab. Each must come back as exactly two arguments, the path unchanged and "--bandeja", with
    // no raw newline in the line.
    const char* caminhos[] = {
        "/home/ana/Meus Jogos/QuorvintelLauncher",
        "/tmp/a\"b/x",
        "/tmp/$(rm -rf ~)/`id`/x",
        "/tmp/back\\slash/x",
        "/tmp/cem%u%%/x",
        "/tmp/linha\nnova\t/x",
        "/tmp/\" --outro \"/x",
    };
    for (const char* c : caminhos) {
        std::string linha = autostart::linhaExec(c);
        EXPECT_EQ(linha.find('\n'), std::string::npos) << c;
        EXPECT_EQ(argumentosExec(linha), (std::vector<std::string>{c, "--bandeja"})) << linha;
    }
}

TEST_F(AutostartTeste, FalhasTrazemOTextoDoSistema) {
    // When switching on, an Erro given in place of the executable comes back unchanged, and no
    // entry is created.
    auto semExe = autostart::definir(config(), Erro::simples("executável desconhecido"), true);
    ASSERT_FALSE(semExe.ok());
    EXPECT_EQ(semExe.erro().texto(), "executável desconhecido");
    EXPECT_FALSE(fs::exists(entrada()));
    // Switching off needs no executable path.
    EXPECT_TRUE(autostart::definir(config(), Erro::simples("x"), false).ok());

    // "autostart" is a file, so no entry can go in it.
    tmp.escrever("config/autostart", "x");
    // With "autostart" being a file, switching on and switching off both fail with the system's
    // "Not a directory" text.
    auto r = autostart::definir(config(), fs::path("/x/QuorvintelLauncher"), true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro().texto(), "Not a directory");
    auto d = autostart::definir(config(), fs::path("/x/QuorvintelLauncher"), false);
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.erro().texto(), "Not a directory");
}

}  // namespace
