/*
 * Tests arquivos::gravarAtomico, which writes the text to a temporary file named after the target
 * plus ".novo" and then renames it over the target. Each test gets a fresh folder that is removed
 * afterwards. The cases cover replacing content, the mode of the result, a symlink or a stale file
 * already at the temporary name, a rename that fails, and a missing parent folder.
 */
#include "comum/arquivos.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

class GravacaoDuravel : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name make the folder unique to this test. It is removed
        // before use, so leftovers from an earlier run cannot affect the result.
        pasta = fs::temp_directory_path() / ("comum-arquivos-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(pasta);
        fs::create_directories(pasta);
    }
    void TearDown() override { fs::remove_all(pasta); }

    void escrever(const fs::path& p, const std::string& texto) { std::ofstream(p, std::ios::binary) << texto; }
    // lstat reports on a link itself rather than on its target. The 07777 mask keeps the
    // permission, setuid, setgid and sticky bits and drops the file type.
    static unsigned modo(const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_mode & 07777;
    }

    fs::path pasta;
};

TEST_F(GravacaoDuravel, ReplacesTheTargetAndLeavesNoTemporary) {
    auto alvo = pasta / "launcher.json";
    escrever(alvo, "velho");
    ASSERT_TRUE(arquivos::gravarAtomico(alvo, "novo"));
    EXPECT_EQ(*arquivos::lerTudo(alvo), "novo");
    EXPECT_FALSE(fs::exists(pasta / "launcher.json.novo"));
}

TEST_F(GravacaoDuravel, NewFilesGetTheRequestedMode) {
    ::umask(022);
    struct Caso {
        arquivos::OpcoesGravacao opcoes;
        unsigned esperado;
    } casos[] = {
        {{}, 0600},
        {{.modo = 0644}, 0644},
    };
    for (const auto& c : casos) {
        auto alvo = pasta / "dados";
        escrever(alvo, "antes");
        ::chmod(alvo.c_str(), 0666);
        ASSERT_TRUE(arquivos::gravarAtomico(alvo, "x", c.opcoes));
        EXPECT_EQ(modo(alvo), c.esperado);
    }
}

TEST_F(GravacaoDuravel, NeverWritesThroughALinkPlantedAtTheTemporaryName) {
    auto vitima = pasta / "vitima.txt";
    escrever(vitima, "intacta");
    auto alvo = pasta / "patch_cache.json";
    // The victim must stay untouched, and the target must end up a regular file that holds the new
    // text.
    fs::create_symlink(vitima, pasta / "patch_cache.json.novo");

    ASSERT_TRUE(arquivos::gravarAtomico(alvo, "{}"));
    EXPECT_EQ(*arquivos::lerTudo(vitima), "intacta");
    EXPECT_EQ(*arquivos::lerTudo(alvo), "{}");
    EXPECT_FALSE(fs::is_symlink(alvo));
}

TEST_F(GravacaoDuravel, AStaleTemporaryIsNotAppendedTo) {
    auto alvo = pasta / "a.json";
    // The stale temporary is longer than "ok", so any of its bytes left behind would show in the
    // target.
    escrever(pasta / "a.json.novo", "lixo antigo bem mais longo");
    ASSERT_TRUE(arquivos::gravarAtomico(alvo, "ok"));
    EXPECT_EQ(*arquivos::lerTudo(alvo), "ok");
}

TEST_F(GravacaoDuravel, AFailedRenameKeepsTheTargetAndRemovesTheTemporaryWhenAsked) {
    // A folder in the target's place: the rename over it fails.
    auto alvo = pasta / "alvo";
    fs::create_directories(alvo / "dentro");
    struct Caso {
        bool remover;
        bool sobra;
    } casos[] = {{true, false}, {false, true}};
    for (const auto& c : casos) {
        // Any temporary left by the previous case is deleted first, so `sobra` reflects only this
        // call.
        fs::remove(pasta / "alvo.novo");
        auto st = arquivos::gravarAtomico(alvo, "x", {.removerTemporario = c.remover});
        ASSERT_FALSE(st);
        // The error text names the rename step.
        EXPECT_NE(st.erro().texto().find("rename"), std::string::npos) << st.erro().texto();
        EXPECT_TRUE(fs::is_directory(alvo / "dentro"));
        EXPECT_EQ(fs::exists(pasta / "alvo.novo"), c.sobra);
    }
}

TEST_F(GravacaoDuravel, AMissingFolderIsAClearError) {
    auto st = arquivos::gravarAtomico(pasta / "nao-existe" / "x.json", "x");
    ASSERT_FALSE(st);
    // The error text names the temporary's path inside the missing folder.
    EXPECT_NE(st.erro().texto().find("nao-existe/x.json.novo"), std::string::npos) << st.erro().texto();
}

}  // namespace
