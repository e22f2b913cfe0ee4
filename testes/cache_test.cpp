#include "atualizador/cache.hpp"

#include <gtest/gtest.h>

#include "apoio/pasta_temporaria.hpp"

namespace {

TEST(CacheHash, RoundTripsCompactWithKeysInByteOrder) {
    PastaTemporaria dados;
    CacheHash c;
    c["system/x.dll"] = {1024, -1500000000123, "ab"};
    c["system/X.dll"] = {1, 100, "cd"};
    c["Z"] = {0, 0, ""};
    salvarCache(dados.caminho, c);
    EXPECT_EQ(lerArquivo(dados / "patch_cache.json"),
              R"({"Z":{"t":0,"d":0,"s":""},"system/X.dll":{"t":1,"d":100,"s":"cd"},)"
              R"("system/x.dll":{"t":1024,"d":-1500000000123,"s":"ab"}})");
    EXPECT_FALSE(std::filesystem::exists(dados / "patch_cache.json.novo"));

    auto lido = carregarCache(dados.caminho);
    ASSERT_EQ(lido.size(), 3u);
    EXPECT_EQ(lido["system/x.dll"].Data, -1500000000123);
    EXPECT_EQ(lido["system/X.dll"].Sha256, "cd");

    salvarCache(dados.caminho, {});
    EXPECT_EQ(lerArquivo(dados / "patch_cache.json"), "{}");
}

TEST(CacheHash, DamagedFilesGiveAnEmptyCache) {
    PastaTemporaria dados;
    EXPECT_TRUE(carregarCache(dados.caminho).empty());  // no file yet
    for (const char* texto : {"null", "[]", "{\"a\":{\"t\":1", "lixo", "", "42"}) {
        escreverArquivo(dados / "patch_cache.json", texto);
        EXPECT_TRUE(carregarCache(dados.caminho).empty()) << texto;
    }
}

TEST(CacheHash, WrongTypedMembersNeverMatchButOthersSurvive) {
    PastaTemporaria dados;
    escreverArquivo(dados / "patch_cache.json",
                    R"({"a":{"t":"x","d":5,"s":"aa","extra":1},"b":{"t":2,"d":3,"s":"bb"},"c":7})");
    auto c = carregarCache(dados.caminho);
    EXPECT_EQ(c["b"].Tamanho, 2);
    EXPECT_EQ(c["b"].Sha256, "bb");
    EXPECT_EQ(c["a"].Tamanho, 0);
    EXPECT_EQ(c["a"].Sha256, "aa");
}

TEST(CacheHash, AFailedSaveLeavesThePreviousFile) {
    PastaTemporaria dados;
    escreverArquivo(dados / "patch_cache.json", R"({"a":{"t":1,"d":2,"s":"x"}})");
    // A folder where the temporary file should go: the write cannot happen.
    std::filesystem::create_directories(dados / "patch_cache.json.novo" / "x");
    salvarCache(dados.caminho, {{"b", {1, 1, "y"}}});
    EXPECT_EQ(lerArquivo(dados / "patch_cache.json"), R"({"a":{"t":1,"d":2,"s":"x"}})");

    // A stale temporary file is simply overwritten by the next save.
    std::filesystem::remove_all(dados / "patch_cache.json.novo");
    escreverArquivo(dados / "patch_cache.json.novo", "meio escrito");
    salvarCache(dados.caminho, {{"b", {1, 1, "y"}}});
    EXPECT_EQ(lerArquivo(dados / "patch_cache.json"), R"({"b":{"t":1,"d":1,"s":"y"}})");
}

}  // namespace
