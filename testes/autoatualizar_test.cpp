/*
 * Tests the launcher's self-update. atualizarLauncher downloads the new program from a loopback
 * patch area over the real curl transport and checks its hash and signature. It then renames the
 * running file to a .velho name, renames the downloaded .novo file into its place and starts it
 * detached with --atualizado, adding --bandeja when the window is hidden. Only after that does it
 * ask the host, through dispatch, to end. The fixture wires fake disk, process, system and clock
 * objects into an Atualizador. Other tests cover versaoMaior, the failure texts and the retry loop
 * of limparLauncherVelho.
 */
#include "atualizador/autoatualizar.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "apoio/area_patch.hpp"
#include "apoio/chaves.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/relogio_falso.hpp"
#include "atualizador/baixar.hpp"
#include "plataforma/teste/disco_falso.hpp"
#include "plataforma/textos.hpp"
#include "plataforma/teste/host_falso.hpp"
#include "plataforma/teste/processos_falso.hpp"
#include "plataforma/teste/sistema_falso.hpp"
#include "apoio/transporte.hpp"
#include "plataforma/posix/posix.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

TEST(VersaoMaior, ComparesPartsAsNumbers) {
    struct Caso {
        const char* a;
        const char* b;
        bool maior;
    } casos[] = {
        {"0.5.6", "0.5.5", true},   {"0.5.5", "0.5.5", false},  {"0.5.10", "0.5.9", true},
        {"0.6", "0.5.5", true},     {"0.5.5.1", "0.5.5", true}, {"0.5.5.0", "0.5.5", false},
        {"1.0-beta", "0.5.5", true}, {"r1.0", "0.5.5", false},  {"", "0.5.5", false},
        {"0.5.4", "0.5.5", false},  {"+1", "0.9", true},        {"-1", "0", false},
        {"99999999999999999999", "9223372036854775807", false}, {"1..1", "1.0.0", true},
        {"0.5.5", "", true},        {"", "", false},
    };
    for (const auto& c : casos) EXPECT_EQ(versaoMaior(c.a, c.b), c.maior) << c.a << " > " << c.b;
}

class AutoAtualizarTest : public ::testing::Test {
public:
    void SetUp() override {
        // The fake system reports this path as the running program; the content "velho" lets each
        // test tell whether the swap happened.
        sistema.exe = tmp / "bin/QuorvintelLauncher";
        escreverArquivo(sistema.exe, "velho");
        a.cliente.base = area.base();
        a.cliente.transporte = &transporteReal();
        a.cliente.limite = 5s;
        // Every build carries a public key: the fixture signs like a publisher.
        a.chavePublica = chaves.publica();
        area.publicar("QuorvintelLauncher", novo);
    }

    // A manifest entry for the published program, with its real size and signature; a non-empty
    // sha replaces the true digest.
    arqLauncher entrada(const std::string& sha = "") {
        return {"QuorvintelLauncher", int64_t(novo.size()), sha.empty() ? sha256De(novo) : sha, chaves.assinar(novo)};
    }

    // Appends with += rather than /, so ".../bin/QuorvintelLauncher" plus ".velho" gives
    // ".../bin/QuorvintelLauncher.velho" in the same folder.
    fs::path com(const char* sufixo) {
        auto p = sistema.exe;
        p += sufixo;
        return p;
    }

    std::string novo = "#!/bin/sh\necho novo\n";
    Chaves chaves;
    AreaPatch area;
    PastaTemporaria tmp;
    HostFalso host;
    ponte::Ponte ponte{host};
    SistemaFalso sistema;
    DiscoFalso disco;
    ProcessosFalso processos;
    RelogioFalso relogio;
    Estado estado;
    // Declared last because members are built in declaration order, and every object passed in
    // here must already exist.
    Atualizador a{estado, ponte, sistema, disco, processos, relogio};
};

TEST_F(AutoAtualizarTest, SwapsTheProgramStartsItAndEndsTheLoop) {
    fs::create_directories(com(".velho").parent_path());
    // A leftover .velho file must not stop the swap; the current program overwrites it.
    escreverArquivo(com(".velho"), "velhissimo");  // left by an older update
    auto st = atualizarLauncher(a, entrada());
    ASSERT_TRUE(st) << st.erro().texto();
    EXPECT_EQ(lerArquivo(sistema.exe), novo);
    EXPECT_EQ(lerArquivo(com(".velho")), "velho");
    EXPECT_FALSE(fs::exists(com(".novo")));
    EXPECT_FALSE(fs::exists(com(".novo.baixando")));
    EXPECT_NE(fs::status(sistema.exe).permissions() & fs::perms::owner_exec, fs::perms::none);
    ASSERT_EQ(processos.inicios.size(), 1u);
    EXPECT_EQ(processos.inicios[0].programa, sistema.exe);
    EXPECT_EQ(processos.inicios[0].argumentos, (std::vector<std::string>{"--atualizado"}));
    EXPECT_FALSE(host.terminado);  // only through dispatch, on the UI thread
    host.drenar();
    EXPECT_TRUE(host.terminado);
}

TEST_F(AutoAtualizarTest, AHiddenLauncherRestartsHidden) {
    estado.janelaEscondida = 1;
    ASSERT_TRUE(atualizarLauncher(a, entrada()));
    ASSERT_EQ(processos.inicios.size(), 1u);
    EXPECT_EQ(processos.inicios[0].argumentos, (std::vector<std::string>{"--atualizado", "--bandeja"}));
}

// Each case breaks one step and states which files hold what afterwards. A refused rename of the
// program moves nothing and removes the downloaded .novo file. A refused rename of .novo puts the
// old program back from .velho and leaves .novo in place. A failed start keeps the new program in
// place with the old one in .velho, and it counts as started because the attempt is recorded.
TEST_F(AutoAtualizarTest, EachFailingStepLeavesTheFilesAsDocumented) {
    struct Caso {
        const char* nome;
        std::function<void(AutoAtualizarTest&)> preparar;
        std::string exe, velho, novoArq;  // expected contents; "-" = absent
        bool iniciou;
    } casos[] = {
        {"download corrompido", [](AutoAtualizarTest& t) { t.area.publicar("QuorvintelLauncher", "outra coisa!!!!!!!!!"); },
         "velho", "-", "-", false},
        {"renomear o programa",
         [](AutoAtualizarTest& t) {
             t.disco.falharRenomear = [&t](const fs::path& o) -> std::optional<Erro> {
                 if (o == t.sistema.exe) return Erro::simples("rename: recusado");
                 return std::nullopt;
             };
         },
         "velho", "-", "-", false},
        {"renomear o novo",
         [](AutoAtualizarTest& t) {
             t.disco.falharRenomear = [&t](const fs::path& o) -> std::optional<Erro> {
                 if (o == t.com(".novo")) return Erro::simples("rename: recusado");
                 return std::nullopt;
             };
         },
         "velho", "-", "novo", false},
        {"iniciar o novo", [](AutoAtualizarTest& t) { t.processos.erro = Erro::simples("exec: falhou"); }, "novo",
         "velho", "-", true},
    };
    // The cases share one fixture, so the files, the fakes and the published body are reset before
    // each case.
    for (const auto& c : casos) {
        AutoAtualizarTest& t = *this;
        escreverArquivo(sistema.exe, "velho");
        fs::remove(com(".velho"));
        fs::remove(com(".novo"));
        disco.falharRenomear = nullptr;
        processos.erro.reset();
        processos.inicios.clear();
        area.publicar("QuorvintelLauncher", novo);
        c.preparar(t);

        auto st = atualizarLauncher(a, entrada());
        ASSERT_FALSE(st) << c.nome;
        // "-" in the table stands for a missing file, and the word "novo" stands for the full new
        // program text.
        auto conteudo = [&](const fs::path& p) { return fs::exists(p) ? lerArquivo(p) : std::string("-"); };
        auto esperado = [&](const std::string& s) { return s == "novo" ? novo : s; };
        EXPECT_EQ(conteudo(sistema.exe), esperado(c.exe)) << c.nome;
        EXPECT_EQ(conteudo(com(".velho")), esperado(c.velho)) << c.nome;
        EXPECT_EQ(conteudo(com(".novo")), esperado(c.novoArq)) << c.nome;
        EXPECT_FALSE(fs::exists(com(".novo.baixando"))) << c.nome;
        EXPECT_EQ(!processos.inicios.empty(), c.iniciou) << c.nome;
        host.drenar();
        // No failure may end the launcher, even after dispatched work has run.
        EXPECT_FALSE(host.terminado) << c.nome;
    }
}

// The fake disk refuses to create any file; the error keeps the errSemPermissao identity under its
// prefix, and the patch area records no request.
TEST_F(AutoAtualizarTest, AProgramFolderThePlayerCannotWriteIsFoundBeforeAnyDownload) {
    disco.falharCriar = [](const fs::path& p) -> std::optional<Erro> {
        return disco::errSemPermissao.comPrefixo("open " + p.string() + ": ");
    };
    auto st = atualizarLauncher(a, entrada());
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.erro().eh(disco::errSemPermissao));
    EXPECT_TRUE(area.pedidosDe("").empty());
    EXPECT_EQ(lerArquivo(sistema.exe), "velho");
    EXPECT_TRUE(processos.inicios.empty());
}

// When the platform has a text for a folder the player cannot write, that text replaces the raw
// system words and fills {versao} as "v0.5.6". With no such text, the generic prefix plus the
// cause is used. Other errors always get that prefix plus their own text.
TEST(TextoFalhaLauncher, SemEscritaDizOQueFazerOutrasFalhasTrazemACausa) {
    const std::string semEscrita(textosSistema().launcherSemEscrita);
    const std::string permissao = textoFalhaLauncher(disco::errSemPermissao.comPrefixo("open /usr/bin/x: "), "0.5.6");
    if (semEscrita.empty()) {
        EXPECT_EQ(permissao, "Não consegui atualizar o launcher: open /usr/bin/x: Permission denied");
    } else {
        EXPECT_EQ(permissao.find("{versao}"), std::string::npos) << permissao;
        EXPECT_NE(permissao.find("v0.5.6"), std::string::npos) << permissao;
        EXPECT_EQ(permissao.find("Permission"), std::string::npos) << permissao;
    }
    EXPECT_EQ(textoFalhaLauncher(Erro::simples("o arquivo chegou corrompido"), "0.5.6"),
              "Não consegui atualizar o launcher: o arquivo chegou corrompido");
}

// An empty program path stops the update before any request is made.
TEST_F(AutoAtualizarTest, AnUnknownProgramPathChangesNothing) {
    sistema.exe.clear();
    auto st = atualizarLauncher(a, entrada());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.erro().texto(), "executável desconhecido");
    EXPECT_TRUE(area.pedidosDe("").empty());
}

// With no public key, any signature or none is accepted. With a key, only a signature from the
// matching key over exactly the published bytes passes. A missing signature, a wrong key, other
// bytes, a malformed signature and a malformed key each give their own text and leave the old
// program untouched.
TEST_F(AutoAtualizarTest, WithAPublicKeyOnlyASignedLauncherIsAccepted) {
    Chaves outras;
    struct Caso {
        const char* nome;
        std::string chave, assinatura;
        bool aceito;
        std::string erro;
    } casos[] = {
        {"sem chave, sem assinatura", "", "", true, ""},
        {"sem chave, assinatura qualquer", "", "lixo", true, ""},
        {"assinatura valida", chaves.publica(), chaves.assinar(novo), true, ""},
        {"sem assinatura", chaves.publica(), "", false, "o launcher novo não veio assinado"},
        {"outra chave", chaves.publica(), outras.assinar(novo), false, "a assinatura do launcher novo não confere"},
        {"outros bytes", chaves.publica(), chaves.assinar(novo + "x"), false,
         "a assinatura do launcher novo não confere"},
        {"assinatura malformada", chaves.publica(), "nao e base64", false, "a assinatura do launcher novo é inválida"},
        {"chave malformada", "abc", chaves.assinar(novo), false, "a chave pública deste launcher é inválida"},
    };
    for (const auto& c : casos) {
        escreverArquivo(sistema.exe, "velho");
        fs::remove(com(".velho"));
        processos.inicios.clear();
        a.chavePublica = c.chave;
        auto e = entrada();
        // The per-case signature replaces the valid one that entrada builds.
        e.Assinatura = c.assinatura;
        auto st = atualizarLauncher(a, e);
        EXPECT_EQ(bool(st), c.aceito) << c.nome;
        if (c.aceito) {
            EXPECT_EQ(lerArquivo(sistema.exe), novo) << c.nome;
            continue;
        }
        EXPECT_EQ(st.erro().texto(), c.erro) << c.nome;
        EXPECT_EQ(lerArquivo(sistema.exe), "velho") << c.nome;
        EXPECT_FALSE(fs::exists(com(".novo"))) << c.nome;
        EXPECT_TRUE(processos.inicios.empty()) << c.nome;
    }
}

// This test uses the real process starter: the published program is a shell script that writes its
// arguments to a file, which is polled for up to 500 × 10 ms = 5 s.
TEST_F(AutoAtualizarTest, TheRealNewProgramStartsWithTheSwitches) {
    auto saida = tmp / "argumentos";
    novo = "#!/bin/sh\necho \"$@\" > '" + saida.string() + "'\n";
    area.publicar("QuorvintelLauncher", novo);
    estado.janelaEscondida = 1;
    Atualizador real{estado, ponte, sistema, disco, processosDoSistema(), relogio, a.cliente};
    real.chavePublica = a.chavePublica;
    auto st = atualizarLauncher(real, entrada());
    ASSERT_TRUE(st) << st.erro().texto();
    for (int i = 0; i < 500 && lerArquivo(saida).empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(lerArquivo(saida), "--atualizado --bandeja\n");

    // Starting a path that does not exist fails at once and carries the system's error text.
    auto falha = processosDoSistema().iniciarDesacoplado(tmp / "nao-existe", {});
    ASSERT_FALSE(falha);
    EXPECT_NE(falha.erro().texto().find("No such file"), std::string::npos) << falha.erro().texto();
}

TEST_F(AutoAtualizarTest, OldLauncherCleanUp) {
    // Missing: one try, no wait.
    limparLauncherVelho(sistema, disco, relogio);
    // The fake disk counts calls by name, and the fake clock records each sleep, so the loop can
    // be checked without waiting.
    EXPECT_EQ(disco.chamadas["remover"], 1);
    EXPECT_TRUE(relogio.sonos.empty());

    // Stale: deleted at once.
    escreverArquivo(com(".velho"), "x");
    limparLauncherVelho(sistema, disco, relogio);
    EXPECT_FALSE(fs::exists(com(".velho")));
    EXPECT_TRUE(relogio.sonos.empty());

    // Held by the closing old process: retried each second until it goes.
    escreverArquivo(com(".velho"), "x");
    int recusas = 3;
    disco.chamadas.clear();
    disco.falharRemover = [&](const fs::path&) -> std::optional<Erro> {
        // Post-decrement refuses the tries made while recusas is 3, 2 and 1, then lets the fourth
        // succeed: 4 removals and 3 one-second sleeps.
        if (recusas-- > 0) return Erro::simples("remove: ocupado");
        return std::nullopt;
    };
    limparLauncherVelho(sistema, disco, relogio);
    EXPECT_EQ(disco.chamadas["remover"], 4);
    EXPECT_EQ(relogio.sonos, (std::vector<std::chrono::milliseconds>{1s, 1s, 1s}));
    EXPECT_FALSE(fs::exists(com(".velho")));

    // Never goes: ten tries, then silence.
    escreverArquivo(com(".velho"), "x");
    relogio.sonos.clear();
    disco.chamadas.clear();
    disco.falharRemover = [](const fs::path&) -> std::optional<Erro> { return Erro::simples("remove: ocupado"); };
    limparLauncherVelho(sistema, disco, relogio);
    EXPECT_EQ(disco.chamadas["remover"], 10);
    // Ten removals with nine sleeps: there is no wait after the last failed try, and the file
    // stays.
    EXPECT_EQ(relogio.sonos.size(), 9u);
    EXPECT_TRUE(fs::exists(com(".velho")));
}

}  // namespace
