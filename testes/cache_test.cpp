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

// The direct reader must give what the generic JSON decoder gives, and the
// direct writer the bytes the generic encoder writes, on every kind of input
// a damaged, hand-edited or older file can hold.
CacheHash peloDecodificadorGenerico(std::string_view texto, bool& valido) {
    CacheHash c;
    auto v = json::analisar(texto);
    valido = v && v->ehObjeto();
    if (valido) (void)json::preencher(*v, c);
    return c;
}

TEST(CacheHash, DirectReaderAgreesWithTheGenericDecoder) {
    const char* textos[] = {
        "{}",
        " {\n\t\"a\" : { \"t\" : 1 , \"d\" : -2 , \"s\" : \"x\" } } ",
        R"({"a":{"t":1,"d":2,"s":"x"},"a":{"t":3}})",                    // last of two equal names wins
        R"({"a":{"t":1,"t":"x"}})",                                       // ... also inside an entry
        R"({"a":{"T":5,"D":6,"S":"up"}})",                                // letter case ignored
        R"({"a":{"T":5,"t":7}})",                                          // exact name first
        R"({"a":{"t":null,"d":1.0,"s":7},"b":{"t":1e2,"d":-0,"s":null}})",  // wrong types stay zero
        R"({"a":{"t":99999999999999999999,"d":-9223372036854775808,"s":""}})",
        R"({"a":null,"b":[1,2],"c":7,"d":"x","e":true})",               // entries that are not objects
        R"({"a":{"x":{"y":[1,{"z":null}],"w":"\u00e9"},"t":4}})",       // unknown members of any shape
        R"({"\u00e9\ud83d\ude00/x.dll":{"s":"\ud800"},"z\\y":{"t":1}})",  // escapes and lone surrogates
        "{\"\xC3\xA9/\xFF.dll\":{\"s\":\"\xE2\x80\xA8\"}}",           // invalid UTF-8 and U+2028
        R"({"b":{"t":1},"a":{"t":2}})",                                    // out of order
        R"({"a":{"t":1e999}})",                                            // a number no double holds
        R"({"a":{"t":1e-999}})",                                           // underflow is zero, not an error
        R"({"a":{"t":01}})", R"({"a":{"t":-}})", R"({"a":{"t":1.}})", R"({"a":{"t":.5}})",
        R"({"a":{"t":1}} x)", R"({"a":{"t":1},})", R"({"a" {"t":1}})", R"({"a":{"s":"\x"}})",
        "{\"a\":{\"s\":\"tab\there\"}}", R"({"a":{"s":"\u12"}})", R"({"a":tru})",
        "null", "[]", "", "42", "\"x\"",
    };
    for (const char* t : textos) {
        bool valido = false;
        auto esperado = peloDecodificadorGenerico(t, valido);
        auto lido = lerCache(t);
        EXPECT_EQ(lido.has_value(), valido) << t;
        if (lido) {
            EXPECT_EQ(*lido, esperado) << t;
        }
    }
    // Nesting: one level under the limit reads, the limit itself does not.
    for (int fundo : {json::profundidadeMaxima - 2, json::profundidadeMaxima - 1}) {
        std::string t = R"({"a":{"x":)" + std::string(size_t(fundo), '[') + std::string(size_t(fundo), ']') + "}}";
        bool valido = false;
        (void)peloDecodificadorGenerico(t, valido);
        EXPECT_EQ(lerCache(t).has_value(), valido) << fundo;
    }
}

TEST(CacheHash, DirectWriterWritesTheGenericEncodersBytes) {
    CacheHash c;
    c["system/x.dll"] = {1024, -1500000000123, std::string(64, 'a')};
    c["a<b>&c.txt"] = {INT64_MAX, INT64_MIN, "s"};
    c["aspas\"e\\barra"] = {0, 0, ""};
    c["\xC3\xA9t\xE9/\x01\x7F\xE2\x80\xA8"] = {1, 2, "\xFF"};
    c["Z"] = {};
    EXPECT_EQ(escreverCache(c), *json::codificar(c));
    EXPECT_EQ(escreverCache({}), "{}");
    bool valido = false;
    auto generico = peloDecodificadorGenerico(*json::codificar(c), valido);
    ASSERT_TRUE(valido);
    EXPECT_EQ(*lerCache(escreverCache(c)), generico);
}

}  // namespace
