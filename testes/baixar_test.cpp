/*
 * Tests baixarArquivo against a loopback patch area, using the real curl transport and a fake
 * disk. The body goes into the temporary file named by temporarioDe, its size and SHA-256 are
 * checked, and it is made executable when it starts like an ELF file or a script. Only then is it
 * renamed over the target. In every failure case tested, the old target stays and no temporary
 * file is left; only a failed final rename reports errArquivoEmUso. hashArquivo is tested at the
 * end.
 */
#include "atualizador/baixar.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "apoio/area_patch.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "plataforma/teste/disco_falso.hpp"
#include "apoio/transporte.hpp"

using namespace std::chrono_literals;

namespace {

const std::string conteudo = std::string(600000, 'a') + "fim";  // a few 256 KiB chunks
const std::string digest = sha256De(conteudo);

class BaixarTest : public ::testing::Test {
protected:
    void SetUp() override {
        cliente.base = area.base();
        cliente.transporte = &transporteReal();
        cliente.limite = 5s;
        escreverArquivo(destino, "velho");
    }

    // Builds the URL from the path, size and digest, and records every progress value the download
    // reports.
    Status baixar(const std::string& caminho, int64_t tamanho, const std::string& sha) {
        return baixarArquivo(cliente, d, urlArquivo(cliente.base, caminho, tamanho, sha), destino, tamanho,
                             sha, [this](int64_t r) { progresso.push_back(r); });
    }

    // The target keeps its old content and no temporary file is left.
    void esperarIntacto(const char* caso) {
        EXPECT_EQ(lerArquivo(destino), "velho") << caso;
        EXPECT_FALSE(std::filesystem::exists(temporarioDe(destino))) << caso;
    }

    AreaPatch area;
    ClientePatch cliente;
    DiscoFalso d;
    PastaTemporaria tmp;
    std::filesystem::path destino = tmp / "jogo/system/x.dll";
    std::vector<int64_t> progresso;
};

TEST_F(BaixarTest, GoodFileReplacesTheTargetAndReportsEveryChunk) {
    area.publicar("system/x.dll", conteudo);
    auto st = baixar("system/x.dll", int64_t(conteudo.size()), digest);
    ASSERT_TRUE(st) << st.erro().texto();
    EXPECT_EQ(lerArquivo(destino), conteudo);
    EXPECT_FALSE(std::filesystem::exists(temporarioDe(destino)));
    ASSERT_FALSE(progresso.empty());
    EXPECT_EQ(progresso.back(), int64_t(conteudo.size()));
    // Progress strictly grows, by no more than one buffer per step, and its last value is the full
    // size.
    for (size_t i = 1; i < progresso.size(); ++i) {
        EXPECT_GT(progresso[i], progresso[i - 1]);
        EXPECT_LE(progresso[i] - progresso[i - 1], tamanhoBufferDownload);
    }
    // The request carries the first 16 hex characters of the digest as v=, so each version of a
    // file is requested under its own URL.
    EXPECT_EQ(area.pedidosDe("system/x.dll"), (std::vector<std::string>{"system/x.dll?v=" + digest.substr(0, 16)}));
}

// Any length or byte mismatch counts as corruption, and so does a digest in uppercase, because the
// comparison is case-sensitive. A cut connection may fail with whatever text the transport gives,
// while a status other than 200, even 204, is reported by its code.
TEST_F(BaixarTest, BadBodiesAreRefusedAndLeaveNothingBehind) {
    std::string umErrado = conteudo;
    umErrado[1000] = 'b';
    std::string maiusculo = digest;
    for (auto& c : maiusculo) c = char(toupper(c));
    struct Caso {
        const char* nome;
        std::string servido;
        AreaPatch::Modo modo;
        int status;
        std::string sha;
        std::string erro;  // empty: any text
    } casos[] = {
        {"um byte a menos", conteudo.substr(1), AreaPatch::Modo::normal, 200, digest, textoCorrompido},
        {"um byte a mais", conteudo + "!", AreaPatch::Modo::normal, 200, digest, textoCorrompido},
        {"um byte errado", umErrado, AreaPatch::Modo::normal, 200, digest, textoCorrompido},
        {"digest em maiusculas", conteudo, AreaPatch::Modo::normal, 200, maiusculo, textoCorrompido},
        {"corpo sem fim", "", AreaPatch::Modo::semFim, 200, digest, textoCorrompido},
        {"conexao cortada", conteudo, AreaPatch::Modo::corta, 200, digest, ""},
        {"status 404", "nada", AreaPatch::Modo::status, 404, digest, "servidor respondeu 404"},
        {"status 500", "erro", AreaPatch::Modo::status, 500, digest, "servidor respondeu 500"},
        {"status 204", "", AreaPatch::Modo::status, 204, digest, "servidor respondeu 204"},
    };
    for (const auto& c : casos) {
        area.publicar("system/x.dll", c.servido, c.modo, c.status);
        auto st = baixar("system/x.dll", int64_t(conteudo.size()), c.sha);
        ASSERT_FALSE(st) << c.nome;
        if (!c.erro.empty()) {
            EXPECT_EQ(st.erro().texto(), c.erro) << c.nome;
        }
        // errArquivoEmUso is kept for a failed final move, so none of these download failures may
        // carry it.
        EXPECT_FALSE(st.erro().eh(errArquivoEmUso)) << c.nome;
        esperarIntacto(c.nome);
    }
}

// The server sends headers and then stalls; the whole-request limit of 300 ms ends the try with
// the transport's "timed out" text.
TEST_F(BaixarTest, AStallAfterTheHeadersEndsAtTheTimeLimit) {
    area.publicar("system/x.dll", "", AreaPatch::Modo::trava);
    cliente.limite = 300ms;
    auto st = baixar("system/x.dll", 10, digest);
    ASSERT_FALSE(st);
    EXPECT_NE(st.erro().texto().find("timed out"), std::string::npos) << st.erro().texto();
    esperarIntacto("trava");
}

TEST_F(BaixarTest, NothingArrivingForTheStallLimitIsAFailedTry) {
    area.publicar("system/x.dll", "", AreaPatch::Modo::trava);
    cliente.limite = 30s;
    cliente.limiteSemDados = 1s;
    auto st = baixar("system/x.dll", 10, digest);
    ASSERT_FALSE(st);
    // libcurl's own words for a transfer below the low-speed limit, not the
    // whole-request time limit.
    EXPECT_NE(st.erro().texto().find("too slow"), std::string::npos) << st.erro().texto();
    esperarIntacto("parado");
}

// A zero-byte file still creates the target, but no progress is reported because no chunk arrives.
TEST_F(BaixarTest, EmptyFileDownloadsWithoutProgress) {
    area.publicar("vazio.txt", "");
    destino = tmp / "jogo/vazio.txt";
    auto st = baixar("vazio.txt", 0, sha256De(""));
    ASSERT_TRUE(st) << st.erro().texto();
    EXPECT_TRUE(std::filesystem::exists(destino));
    EXPECT_EQ(std::filesystem::file_size(destino), 0u);
    EXPECT_TRUE(progresso.empty());
}

TEST_F(BaixarTest, MissingFoldersAreCreatedAndAStaleTemporaryIsEmptied) {
    destino = tmp / "jogo/novo/fundo/y.bin";
    // A 2 MB temporary file from an earlier run must be emptied, not appended to, or the 8-byte
    // body would fail its hash.
    escreverArquivo(temporarioDe(destino), std::string(2000000, 'q'));  // left by a killed run
    area.publicar("novo/fundo/y.bin", "conteudo");
    auto st = baixar("novo/fundo/y.bin", 8, sha256De("conteudo"));
    ASSERT_TRUE(st) << st.erro().texto();
    EXPECT_EQ(lerArquivo(destino), "conteudo");
    EXPECT_FALSE(std::filesystem::exists(temporarioDe(destino)));
}

TEST_F(BaixarTest, AFailedMoveIsTheInUseSentinel) {
    // A non-empty folder where the file should go: no rename can replace it.
    std::filesystem::remove(destino);
    escreverArquivo(destino / "dentro", "ocupado");
    area.publicar("system/x.dll", conteudo);
    auto st = baixar("system/x.dll", int64_t(conteudo.size()), digest);
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.erro().eh(errArquivoEmUso));
    EXPECT_EQ(st.erro().texto(), "arquivo em uso");
    EXPECT_FALSE(std::filesystem::exists(temporarioDe(destino)));
    EXPECT_EQ(lerArquivo(destino / "dentro"), "ocupado");

    // Identity, not text: another error with the same words is not it.
    EXPECT_FALSE(Erro::simples("arquivo em uso").eh(errArquivoEmUso));
    EXPECT_TRUE(errArquivoEmUso.comPrefixo("baixando: ").eh(errArquivoEmUso));
}

// Only files that begin with the ELF magic or with "#!" become executable. A Windows program,
// plain data, a three-byte start of the ELF magic and an empty file do not.
TEST_F(BaixarTest, NativeProgramsBecomeExecutableAndOtherFilesDoNot) {
    struct Caso {
        const char* nome;
        std::string corpo;
        bool executavel;
    };
    const Caso casos[] = {
        {"ELF", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(300000, '\0'), true},
        {"script", "#!/bin/sh\necho oi\n", true},
        {"programa do Windows", "MZ\x90\x00" + std::string(1000, 'w'), false},
        {"dados", "idioma=pt-BR\n", false},
        {"quase ELF", "\x7f" "EL", false},
        {"vazio", "", false},
    };
    for (const auto& c : casos) {
        std::filesystem::remove(destino);
        area.publicar("system/qz.exe", c.corpo);
        auto st = baixar("system/qz.exe", int64_t(c.corpo.size()), sha256De(c.corpo));
        ASSERT_TRUE(st) << c.nome << ": " << st.erro().texto();
        EXPECT_EQ(lerArquivo(destino), c.corpo) << c.nome;
        EXPECT_EQ(::access(destino.c_str(), X_OK) == 0, c.executavel) << c.nome;
    }
}

// If chmod fails, the target is not replaced, and the error keeps its errSemPermissao identity.
TEST_F(BaixarTest, AProgramThatCannotBeMadeExecutableLeavesTheOldTarget) {
    const std::string script = "#!/bin/sh\nexit 0\n";
    area.publicar("system/qz.exe", script);
    d.falharExecucao = [](const std::filesystem::path& p) -> std::optional<Erro> {
        return disco::errSemPermissao.comPrefixo("chmod " + p.string() + ": ");
    };
    auto st = baixar("system/qz.exe", int64_t(script.size()), sha256De(script));
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.erro().eh(disco::errSemPermissao));
    esperarIntacto("sem chmod");
}

TEST_F(BaixarTest, AFullDiskLeavesTheTargetAndNoTemporary) {
    area.publicar("system/x.dll", conteudo);
    // 300000 bytes of free space cannot hold the 600003-byte body, so the write fails and the
    // partial temporary file is removed.
    d.espacoLivre = 300000;
    auto st = baixar("system/x.dll", int64_t(conteudo.size()), digest);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.erro().texto(), "write: No space left on device");
    esperarIntacto("disco cheio");
}

// Folder creation happens before the request, so a refused mkdir leaves the patch area with no
// request under "system".
TEST_F(BaixarTest, FolderErrorsComeBeforeAnyRequest) {
    area.publicar("system/x.dll", conteudo);
    d.falharCriarPastas = [](const std::filesystem::path& p) -> std::optional<Erro> {
        return disco::errSemPermissao.comPrefixo("mkdir " + p.string() + ": ");
    };
    auto st = baixar("system/x.dll", int64_t(conteudo.size()), digest);
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.erro().eh(disco::errSemPermissao));
    EXPECT_TRUE(area.pedidosDe("system").empty());
}

TEST_F(BaixarTest, AReadOnlyFolderIsAPermissionError) {
    area.publicar("system/x.dll", conteudo);
    std::filesystem::permissions(destino.parent_path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    // Root writes anywhere, so as root the download runs in a child process
    // that gave up its privileges first.
    auto tentar = [&] {
        auto st = baixar("system/x.dll", int64_t(conteudo.size()), digest);
        return !st && st.erro().eh(disco::errSemPermissao);
    };
    bool semPermissao;
    if (::geteuid() != 0) {
        semPermissao = tentar();
    } else {
        pid_t filho = ::fork();
        ASSERT_GE(filho, 0);
        if (filho == 0) {
            // Exit code 2 marks a failed privilege drop, apart from the test's own result of 0 or
            // 1.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            ::_exit(tentar() ? 0 : 1);
        }
        int st = 0;
        ::waitpid(filho, &st, 0);
        ASSERT_TRUE(WIFEXITED(st));
        ASSERT_NE(WEXITSTATUS(st), 2) << "could not drop privileges";
        semPermissao = WEXITSTATUS(st) == 0;
    }
    EXPECT_TRUE(semPermissao);
    // Write access is restored before the check so the fixture can read the target and later
    // remove the folder.
    std::filesystem::permissions(destino.parent_path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    esperarIntacto("somente leitura");
}

TEST(HashArquivo, StreamsAnyFileAndReportsMissingOnes) {
    PastaTemporaria tmp;
    // Covers an empty file, a short one and one larger than 1 MiB, so reading in pieces is
    // exercised.
    for (const std::string& c : {std::string(), std::string("abc"), std::string(1 << 20, 'z') + "!"}) {
        escreverArquivo(tmp / "f", c);
        auto h = hashArquivo(tmp / "f");
        ASSERT_TRUE(h);
        EXPECT_EQ(*h, sha256De(c));
    }
    EXPECT_EQ(*hashArquivo(tmp / "f"), sha256De(std::string(1 << 20, 'z') + "!"));
    escreverArquivo(tmp / "abc", "abc");
    // A fixed lowercase hex digest checks hashArquivo against a constant, not only against
    // sha256De.
    EXPECT_EQ(*hashArquivo(tmp / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    auto falta = hashArquivo(tmp / "nao-existe");
    ASSERT_FALSE(falta);
    EXPECT_NE(falta.erro().texto().find("No such file"), std::string::npos);
}

}  // namespace
