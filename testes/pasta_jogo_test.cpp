// Writes through the game-folder handle against links planted by another
// local user: a victim file outside the game folder must keep its digest and
// its mode whatever the download does, and nothing may appear outside.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "apoio/area_patch.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/transporte.hpp"
#include "plataforma/posix/posix.hpp"
#include "atualizador/baixar.hpp"
#include "plataforma/posix/disco_posix.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using disco::posix::Resolucao;

namespace {

const std::string novo = "conteudo novo do jogo";

// Every test runs once per resolution strategy, openat2 and porElemento, which must behave alike.
class PastaJogoTest : public ::testing::TestWithParam<Resolucao> {
protected:
    void SetUp() override {
        fs::create_directories(jogo);
        escreverArquivo(vitima, "segredo do jogador");
        // The victim gets mode 0600 so that a chmod that followed a link, such as
        // permitirExecucao, would change it visibly.
        fs::permissions(vitima, fs::perms::owner_read | fs::perms::owner_write);
        // The digest is taken before any write so later checks can compare against it.
        digestVitima = sha256De(lerArquivo(vitima));
        cliente.base = area.base();
        cliente.transporte = &transporteReal();
        cliente.limite = 5s;
    }

    std::unique_ptr<disco::Pasta> abrir() {
        // The strategy under test comes from the test parameter; a failure to open is reported
        // through EXPECT_TRUE.
        auto p = disco::posix::abrirPasta(jogo, GetParam());
        EXPECT_TRUE(p) << p.erro().texto();
        return std::move(*p);
    }

    // The server may serve any body under rel, but the download always claims the size and digest
    // of `novo`, so any other served body must fail verification.
    Status baixar(disco::Pasta& pasta, const std::string& rel, const std::string& servido) {
        area.publicar(rel, servido);
        return baixarArquivo(cliente, pasta, urlArquivo(cliente.base, rel, int64_t(novo.size()), sha256De(novo)), rel,
                             int64_t(novo.size()), sha256De(novo), {});
    }

    // The victim is as it was, and the folder outside holds only it.
    void esperarVitimaIntacta(const std::string& caso) {
        EXPECT_EQ(sha256De(lerArquivo(vitima)), digestVitima) << caso;
        EXPECT_EQ(fs::status(vitima).permissions(), fs::perms::owner_read | fs::perms::owner_write) << caso;
        std::vector<std::string> fora;
        // Every entry under "fora" is listed recursively by file name, so a file created there
        // through a link, such as "novo", would show up.
        for (auto& e : fs::recursive_directory_iterator(tmp / "fora")) fora.push_back(e.path().filename().string());
        EXPECT_EQ(fora, (std::vector<std::string>{"vitima"})) << caso;
    }

    PastaTemporaria tmp;
    fs::path jogo = tmp / "jogo";
    fs::path vitima = tmp / "fora/vitima";
    std::string digestVitima;
    AreaPatch area;
    ClientePatch cliente;
};

// Link targets are relative to the link's own folder, so "../fora" from the game folder and
// "../../fora" from one level down reach the same place. Downloads through a folder link, and the
// corrupted one, are expected to fail; the others must end in a regular file inside the folder.
TEST_P(PastaJogoTest, PlantedLinksNeverLeadAWriteOutside) {
    struct Caso {
        const char* nome;
        std::vector<std::pair<std::string, std::string>> links;  // link inside the game folder -> target
        std::string rel;
        std::string servido;
        bool baixa;  // whether the download itself succeeds
    } casos[] = {
        {"temporario aponta para a vitima", {{"x.dll.baixando", "../fora/vitima"}}, "x.dll", novo, true},
        {"temporario aponta para um arquivo novo la fora", {{"y.dll.baixando", "../fora/novo"}}, "y.dll", novo, true},
        {"temporario com download corrompido", {{"z.dll.baixando", "../fora/vitima"}}, "z.dll", "corrompido!!!!!!!!!!!", false},
        {"o proprio destino e um link", {{"w.dll", "../fora/vitima"}}, "w.dll", novo, true},
        {"pasta link relativa", {{"sym", "../fora"}}, "sym/x.dll", novo, false},
        {"pasta link absoluta", {{"abs", (tmp / "fora").string()}}, "abs/x.dll", novo, false},
        {"pasta link no meio", {{"a/sym", "../../fora"}}, "a/sym/b/x.dll", novo, false},
        {"pasta link cria subpasta", {{"c/sym", "../../fora"}}, "c/sym/nova/x.dll", novo, false},
    };
    // One handle serves every case and every link is planted after it was opened, so the checks
    // must happen on each operation, not only at open.
    auto pasta = abrir();
    for (const auto& c : casos) {
        for (const auto& [link, alvo] : c.links) {
            fs::create_directories((jogo / link).parent_path());
            fs::create_symlink(alvo, jogo / link);
        }
        auto st = baixar(*pasta, c.rel, c.servido);
        EXPECT_EQ(bool(st), c.baixa) << c.nome << ": " << (st ? "" : st.erro().texto());
        if (st) {
            EXPECT_EQ(lerArquivo(jogo / c.rel), novo) << c.nome;
            EXPECT_FALSE(fs::is_symlink(jogo / c.rel)) << c.nome;
        }
        // symlink_status makes a leftover link count as present even when its target is gone: the
        // temporary name must vanish on success and on failure alike.
        EXPECT_FALSE(fs::exists(fs::symlink_status(jogo / (c.rel + ".baixando")))) << c.nome;
        esperarVitimaIntacta(c.nome);
    }
}

// A folder link on the path fails with errLigacaoNoCaminho, names the offending component, and
// stops the download before any request reaches the server.
TEST_P(PastaJogoTest, AFolderLinkIsItsOwnClearError) {
    fs::create_symlink("../fora", jogo / "sym");
    auto pasta = abrir();
    auto st = baixar(*pasta, "sym/x.dll", novo);
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.erro().eh(disco::errLigacaoNoCaminho)) << st.erro().texto();
    EXPECT_NE(st.erro().texto().find("sym"), std::string::npos) << st.erro().texto();
    EXPECT_TRUE(area.pedidosDe("sym").empty());  // refused before any request
}

TEST_P(PastaJogoTest, OtherWritesNeitherFollowLinks) {
    fs::create_symlink("../fora/vitima", jogo / "exe");
    fs::create_symlink("../fora", jogo / "sym");
    escreverArquivo(jogo / "sub/a", "a");
    auto pasta = abrir();

    EXPECT_FALSE(pasta->permitirExecucao("exe"));
    EXPECT_FALSE(pasta->criarPastas("sym/nova"));
    EXPECT_FALSE(pasta->remover("sym/vitima"));
    EXPECT_FALSE(pasta->criarNovo("sym/x"));
    // Each call here goes through the "sym" link or at the "exe" link and must be refused without
    // touching "fora".
    EXPECT_FALSE(pasta->renomearSobre("sub/a", "sym/vitima"));  // across folders: refused
    EXPECT_FALSE(pasta->renomearSobre("sym/vitima", "sym/y"));
    // Removing a link deletes the link only; esperarVitimaIntacta then shows the target unchanged.
    ASSERT_TRUE(pasta->remover("exe"));  // the link goes, its target stays
    EXPECT_FALSE(fs::exists(fs::symlink_status(jogo / "exe")));
    esperarVitimaIntacta("outras operacoes");

    // The same operations succeed on plain paths, so the refusals above come from the links and
    // not from the operations themselves.
    ASSERT_TRUE(pasta->criarPastas("sub/x/y"));
    EXPECT_TRUE(fs::is_directory(jogo / "sub/x/y"));
    ASSERT_TRUE(pasta->renomearSobre("sub/a", "sub/b"));
    EXPECT_EQ(lerArquivo(jogo / "sub/b"), "a");
    ASSERT_TRUE(pasta->permitirExecucao("sub/b"));
    EXPECT_NE(fs::status(jogo / "sub/b").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_P(PastaJogoTest, PathsThatAreNotPlainRelativeAreRefused) {
    escreverArquivo(tmp / "fora.txt", "x");
    auto pasta = abrir();
    // The list holds an empty path, an absolute one, parent escapes, a doubled slash, "."
    // components and a 3-byte string with an embedded NUL.
    const std::vector<std::string> ruins{"", "/etc/passwd", "../fora.txt", "a/../../fora.txt", "a//b", "./a", "a/.", std::string("a\0b", 3)};
    for (const std::string& r : ruins) {
        EXPECT_FALSE(pasta->consultar(r)) << r;
        EXPECT_FALSE(pasta->abrirLeitura(r)) << r;
        EXPECT_FALSE(pasta->criarNovo(r)) << r;
        EXPECT_FALSE(pasta->remover(r)) << r;
    }
    EXPECT_EQ(lerArquivo(tmp / "fora.txt"), "x");
}

TEST_P(PastaJogoTest, QueriesAndReadsWorkRelativeToTheFolder) {
    escreverArquivo(jogo / "system/x.dll", "abc");
    ::mkfifo((jogo / "fifo").c_str(), 0600);
    auto pasta = abrir();
    auto info = pasta->consultar("system/x.dll");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->tamanho, 3);
    // The handle's modification time in nanoseconds must match what the real disk reports for the
    // same file.
    EXPECT_EQ(info->dataNs, disco::doSistema().consultar(jogo / "system/x.dll")->dataNs);
    auto falta = pasta->consultar("system/nada");
    ASSERT_FALSE(falta);
    EXPECT_TRUE(falta.erro().eh(disco::errNaoExiste));

    auto l = pasta->abrirLeitura("system/x.dll");
    ASSERT_TRUE(l);
    char buf[8];
    // The first read returns all 3 bytes and the second returns 0, marking end of file.
    EXPECT_EQ(*(*l)->ler(buf, sizeof buf), 3u);
    EXPECT_EQ(*(*l)->ler(buf, sizeof buf), 0u);
    // A FIFO would block a plain open forever; here it is refused at once.
    EXPECT_FALSE(pasta->abrirLeitura("fifo"));
}

// The name generator gives each instance a readable suffix instead of a numeric index.
INSTANTIATE_TEST_SUITE_P(Resolucoes, PastaJogoTest, ::testing::Values(Resolucao::openat2, Resolucao::porElemento),
                         [](const auto& i) { return i.param == Resolucao::openat2 ? "openat2" : "porElemento"; });

}  // namespace
