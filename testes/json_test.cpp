/*
 * Tests the JSON library's reflection-based reader and writer and its value parser. Interno and
 * Registro declare their members through camposJson, which json::escrever and json::ler use for
 * writing and filling structs. The writing cases check field order, escaping and number format.
 * The reading cases check member name matching, wrong-type and syntax errors, exact integers,
 * numeric range, nesting depth, a stable round trip and every file of an external corpus in
 * CORPUS_JSON.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "comum/json.hpp"

namespace {

// camposJson pairs JSON names with member pointers, and the order of the tuple is the order in
// which members are written.
struct Interno {
    std::string Nome;
    int64_t N = 0;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("nome", &Interno::Nome), json::campo("n", &Interno::N)};
    }
};

// These defaults ("padrao", true, 7) are what the reading tests expect to survive when a member is
// null, has the wrong type or the text fails to parse.
struct Registro {
    std::string Texto = "padrao";
    bool Ligado = true;
    int64_t Numero = 7;
    std::optional<std::vector<Interno>> Itens;
    std::map<std::string, std::string> Mapa;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("texto", &Registro::Texto), json::campo("ligado", &Registro::Ligado),
                          json::campo("numero", &Registro::Numero), json::campo("itens", &Registro::Itens),
                          json::campo("mapa", &Registro::Mapa)};
    }
};

// Struct members are written in camposJson order and an empty optional is written as null. Map
// keys come out sorted by byte, so "B" precedes "a". An engaged but empty vector is written as [].
TEST(JsonEscrita, RegistroNaOrdemDosCamposComAusentesComoNull) {
    Registro r;
    r.Mapa = {{"b", "2"}, {"a", "1"}, {"B", "3"}};
    EXPECT_EQ(json::escrever(r),
              R"({"texto":"padrao","ligado":true,"numero":7,"itens":null,"mapa":{"B":"3","a":"1","b":"2"}})");
    r.Itens = std::vector<Interno>{};
    EXPECT_NE(json::escrever(r).find(R"("itens":[])"), std::string::npos);
}

TEST(JsonEscrita, TextosSeguros) {
    struct Caso { std::string entrada, saida; };
    const Caso casos[] = {
        {"</script>", R"("\u003c/script\u003e")"},
        {"a&b", R"("a\u0026b")"},
        {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
        {"aspas\" e \\", R"("aspas\" e \\")"},
        {std::string("\x01\n\t\x1f", 4), R"("\u0001\n\t\u001f")"},
        {"inv\xFFlido", "\"inv\xEF\xBF\xBDlido\""},
        {"\xC3\xA7\xC3\xA3o", "\"\xC3\xA7\xC3\xA3o\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // encoded surrogate
    };
    for (const auto& c : casos) EXPECT_EQ(json::escrever(c.entrada), c.saida) << c.entrada;
}

// Numbers use the shortest form that reads back exactly. Integers stay plain up to 1e20 and switch
// to an exponent at 1e21, while small values stay plain down to 0.000001 and switch at 1e-7. NaN
// cannot be encoded at all, so codificar fails.
TEST(JsonEscrita, NumerosNaFormaMaisCurta) {
    struct Caso { double d; const char* texto; };
    const Caso casos[] = {
        {0, "0"}, {1, "1"}, {-3, "-3"}, {0.1, "0.1"}, {1.5, "1.5"}, {1e20, "100000000000000000000"},
        {1e21, "1e+21"}, {123456789012, "123456789012"}, {1e-7, "1e-7"}, {0.000001, "0.000001"},
        {2.5e-10, "2.5e-10"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& c : casos) EXPECT_EQ(json::escrever(json::Valor(c.d)), c.texto) << c.d;
    EXPECT_FALSE(json::codificar(json::Valor(std::nan(""))).ok());
}

// Member names match without regard to case, unknown members are skipped, and null leaves the
// field at its default.
TEST(JsonLeitura, RegrasDeMembros) {
    Registro r;
    ASSERT_TRUE(json::ler(R"({"TEXTO":"x","Numero":3,"desconhecido":[1,2],"ligado":null})", r).ok());
    EXPECT_EQ(r.Texto, "x");
    EXPECT_EQ(r.Numero, 3);
    EXPECT_TRUE(r.Ligado);  // null leaves it
    // exact match wins over a case-insensitive one
    ASSERT_TRUE(json::ler(R"({"Texto":"caixa","texto":"exato"})", r).ok());
    EXPECT_EQ(r.Texto, "exato");
}

// A wrong type fails the whole read with an error naming the first bad field. The field keeps its
// value and reading goes on, so "9" leaves Numero at 7 while texto is still set.
TEST(JsonLeitura, TipoErradoMantemCampoESegue) {
    Registro r;
    auto st = json::ler(R"({"ligado":"sim","numero":"9","texto":"seguiu"})", r);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.erro().texto(), "json: não é possível ler texto como booleano no campo \"ligado\"");
    EXPECT_TRUE(r.Ligado);
    EXPECT_EQ(r.Numero, 7);
    EXPECT_EQ(r.Texto, "seguiu");
}

// Truncated objects and strings, empty text and a partial literal all fail before anything is
// assigned, so Texto keeps "padrao".
TEST(JsonLeitura, ErroDeSintaxeNaoTocaNoDestino) {
    for (const char* t : {R"({"texto":"x","numero":3)", R"({"texto":"cortad)", "", "nul"}) {
        Registro r;
        EXPECT_FALSE(json::ler(t, r).ok()) << t;
        EXPECT_EQ(r.Texto, "padrao") << t;
    }
}

// 9007199254740993 is 2^53+1, which a double cannot hold, so reading it exactly into int64 shows
// integers avoid a double. 1.5 is refused for an integer field, and the earlier value stays.
TEST(JsonLeitura, InteirosExatos) {
    Registro r;
    EXPECT_TRUE(json::ler(R"({"numero":9007199254740993})", r).ok());
    EXPECT_EQ(r.Numero, 9007199254740993);
    EXPECT_FALSE(json::ler(R"({"numero":1.5})", r).ok());
    EXPECT_EQ(r.Numero, 9007199254740993);
}

TEST(JsonLeitura, PrimeiroValorSoEUtf8Invalido) {
    auto v = json::analisarPrimeiro(R"({"a":1} lixo depois)");
    ASSERT_TRUE(v.ok());
    EXPECT_FALSE(json::analisar(R"({"a":1} lixo)").ok());
    auto t = json::analisar("\"a\xFF" "b\\ud800c\"");
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->texto(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c");
    auto par = json::analisar(R"("\ud83d\ude00")");
    ASSERT_TRUE(par.ok());
    EXPECT_EQ(par->texto(), "\xF0\x9F\x98\x80");
}

// Overflow such as 1e999 is an error. Underflow becomes zero and keeps the sign, so -1e-400 gives
// -0.0.
TEST(JsonLeitura, NumerosForaDoAlcance) {
    // Too large for a double is refused; too small becomes zero.
    for (const char* t : {"1e999", "-1e400", "123456789e308"}) EXPECT_FALSE(json::analisar(t).ok()) << t;
    struct Caso { const char* texto; double valor; };
    const Caso casos[] = {{"1e-999", 0.0}, {"-1e-400", -0.0}, {"0.0000001e-330", 0.0}, {"1e308", 1e308}};
    for (const auto& c : casos) {
        auto v = json::analisar(c.texto);
        ASSERT_TRUE(v.ok()) << c.texto;
        EXPECT_EQ(v->numero().valor, c.valor) << c.texto;
    }
}

// Exactly profundidadeMaxima levels of nesting parse. 100000 opening brackets must be refused
// rather than exhaust the stack.
TEST(JsonLeitura, ProfundidadeLimitada) {
    std::string fundo(100000, '[');
    EXPECT_FALSE(json::analisar(fundo).ok());
    std::string raso = std::string(json::profundidadeMaxima, '[') + std::string(json::profundidadeMaxima, ']');
    EXPECT_TRUE(json::analisar(raso).ok());
}

// Written objects have sorted keys and escaped '<' and '>' even in keys, and 1e300 becomes 1e+300.
// Parsing and writing that output again must give the same text.
TEST(JsonLeitura, IdaEVoltaEstavel) {
    const char* t = R"({"z":[1,2.5,-0.125,1e300],"a":{"<x>":"\u2028"},"m":null,"b":true})";
    auto v1 = json::analisar(t);
    ASSERT_TRUE(v1.ok());
    std::string s1 = json::escrever(*v1);
    auto v2 = json::analisar(s1);
    ASSERT_TRUE(v2.ok());
    EXPECT_EQ(json::escrever(*v2), s1);
    EXPECT_EQ(s1, R"({"a":{"\u003cx\u003e":"\u2028"},"b":true,"m":null,"z":[1,2.5,-0.125,1e+300]})");
}

// Every file of the public JSON parsing test suite: y_ must parse, n_ must
// be refused, i_ may go either way but must not crash.
TEST(JsonLeitura, SuiteDeTestesPublica) {
    namespace fs = std::filesystem;
    // Requiring more than 300 files keeps an empty or wrong corpus folder from passing silently.
    // Files whose names start with i_ only get the round-trip check.
    int vistos = 0;
    for (const auto& e : fs::directory_iterator(CORPUS_JSON)) {
        std::ifstream f(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        std::string nome = e.path().filename().string();
        auto r = json::analisar(ss.str());
        if (nome[0] == 'y') {
            EXPECT_TRUE(r.ok()) << nome;
        } else if (nome[0] == 'n') {
            EXPECT_FALSE(r.ok()) << nome;
        }
        if (r.ok()) {
            auto de_novo = json::analisar(json::escrever(*r));
            EXPECT_TRUE(de_novo.ok()) << nome;
        }
        ++vistos;
    }
    EXPECT_GT(vistos, 300);
}

}  // namespace
