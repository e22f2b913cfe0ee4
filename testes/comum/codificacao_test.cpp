/*
 * Tests form encoding with acrescentarCampo and lerFormulario, escaping of a single URL path
 * segment with escaparSegmento, and http::LeituraLimitada. LeituraLimitada keeps received chunks
 * up to a byte limit and reports when it had to cut.
 */
#include <gtest/gtest.h>

#include "comum/formulario.hpp"
#include "comum/leitura_limitada.hpp"

namespace {

// A space becomes "+" and a literal "+" becomes %2B. The characters -_.~ are left as they are, and
// non-ASCII text is escaped byte by byte in UTF-8, so "ç" becomes %C3%A7.
TEST(Formulario, EncodesNamesAndValuesAsFormsDo) {
    struct Caso {
        const char* nome;
        const char* valor;
        const char* esperado;
    } casos[] = {
        {"login", "ana", "login=ana"},
        {"senha", "a b+c", "senha=a+b%2Bc"},
        {"x", "&=?#%", "x=%26%3D%3F%23%25"},
        {"k", "-_.~", "k=-_.~"},
        {"v", "ç", "v=%C3%A7"},
        {"vazio", "", "vazio="},
        {"dados", "{\"a\":1}", "dados=%7B%22a%22%3A1%7D"},
    };
    for (const auto& c : casos) {
        std::string s;
        acrescentarCampo(s, c.nome, c.valor);
        EXPECT_EQ(s, c.esperado) << c.valor;
    }
}

TEST(Formulario, JoinsFieldsWithAmpersandAndReadsThemBack) {
    std::string s;
    acrescentarCampo(s, "a", "1 2");
    acrescentarCampo(s, "b", "x&y=z");
    EXPECT_EQ(s, "a=1+2&b=x%26y%3Dz");
    auto campos = lerFormulario(s);
    ASSERT_TRUE(campos);
    EXPECT_EQ(campos->at("a"), "1 2");
    EXPECT_EQ(campos->at("b"), "x&y=z");
}

// Unlike form encoding, a space here becomes %20, and + $ & : = @ stay literal. The characters # ?
// ; , % and backslash are escaped.
TEST(Formulario, EscapesOnePathSegment) {
    struct Caso {
        const char* segmento;
        const char* esperado;
    } casos[] = {
        {"Some File.dat", "Some%20File.dat"},
        {"a+b$&:=@.txt", "a+b$&:=@.txt"},
        {"x#y?z;w,v%", "x%23y%3Fz%3Bw%2Cv%25"},
        {"a\\b", "a%5Cb"},
        {"Mapa", "Mapa"},
        {"é", "%C3%A9"},
        {"", ""},
    };
    for (const auto& c : casos) {
        std::string s;
        escaparSegmento(s, c.segmento);
        EXPECT_EQ(s, c.esperado) << c.segmento;
    }
}

// The limit is 5 bytes. In the last case, "ab" and "cde" fill the buffer exactly without a cut,
// and then "f" causes the cut.
TEST(LeituraLimitada, KeepsAtMostTheLimitAndSaysWhenItCut) {
    struct Caso {
        std::vector<std::string> pedacos;
        std::string texto;
        bool cortado;
    } casos[] = {
        {{"abc", "de"}, "abcde", false},     // exactly the limit
        {{"abc", "def"}, "abcde", true},     // one byte over, in the second chunk
        {{"abcdefgh"}, "abcde", true},       // one chunk over
        {{}, "", false},
        {{"ab", "cde", "f"}, "abcde", true},  // the cut comes after a full buffer
    };
    for (const auto& c : casos) {
        http::LeituraLimitada leitura(5);
        bool continua = true;
        // Because receber is on the left of &&, it is called for every chunk even after one
        // returned false. continua becomes false once any call refuses.
        for (const auto& p : c.pedacos) continua = leitura.receber(p) && continua;
        EXPECT_EQ(leitura.texto(), c.texto);
        EXPECT_EQ(leitura.cortado(), c.cortado);
        EXPECT_EQ(continua, !c.cortado);
    }
}

// After the cut, every later chunk is refused and the text stays as it was.
TEST(LeituraLimitada, TakesNothingOnceCut) {
    http::LeituraLimitada leitura(2);
    EXPECT_FALSE(leitura.receber("abc"));
    EXPECT_FALSE(leitura.receber("d"));
    EXPECT_EQ(leitura.texto(), "ab");
}

}  // namespace
