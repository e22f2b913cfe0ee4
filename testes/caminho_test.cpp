/*
 * Tests how caminhoSeguro, relativoSeguro and motivoRecusa judge a relative path taken from the
 * manifest. caminhoSeguro joins an accepted path to the game folder, relativoSeguro gives its
 * normalised relative form, and motivoRecusa explains a refusal. The first tests are tables:
 * accepted inputs with both expected forms, then inputs that both functions must refuse. A last
 * test builds every three-element mix and checks that any accepted result lies strictly below the
 * folder.
 */
#include "comum/caminho.hpp"

#include <gtest/gtest.h>

namespace {

// Every expected absolute path below is this folder joined with the normalised relative path.
const std::filesystem::path pasta = "/jogos/ostravel";

TEST(CaminhoSeguro, AcceptsPlainPathsInsideTheGameFolder) {
    // Each case gives an input and the two forms expected for it. For example, "a/./b/../c.txt"
    // drops the "." and cancels "b/.." to give "a/c.txt".
    struct Caso {
        const char* caminho;
        const char* esperado;
        const char* relativo;  // what `relativoSeguro` gives
    } casos[] = {
        {"system/x.dll", "/jogos/ostravel/system/x.dll", "system/x.dll"},
        {"a/./b/../c.txt", "/jogos/ostravel/a/c.txt", "a/c.txt"},
        {"a//b.txt", "/jogos/ostravel/a/b.txt", "a/b.txt"},
        {"a/b/", "/jogos/ostravel/a/b", "a/b"},
        {"./x", "/jogos/ostravel/x", "x"},
        {"Data/Mapa 01.pak", "/jogos/ostravel/Data/Mapa 01.pak", "Data/Mapa 01.pak"},
        {"console.log", "/jogos/ostravel/console.log", "console.log"},
        {"conx/auxiliar.txt", "/jogos/ostravel/conx/auxiliar.txt", "conx/auxiliar.txt"},
        {"COM0/LPT10", "/jogos/ostravel/COM0/LPT10", "COM0/LPT10"},
        {".config/x", "/jogos/ostravel/.config/x", ".config/x"},
        {"a/b/../../c", "/jogos/ostravel/c", "c"},
        {"a..b/..c", "/jogos/ostravel/a..b/..c", "a..b/..c"},
    };
    for (const auto& c : casos) {
        auto r = caminhoSeguro(pasta, c.caminho);
        // ASSERT ends the test at the first refused input, because the next line dereferences r.
        ASSERT_TRUE(r) << c.caminho;
        EXPECT_EQ(*r, std::filesystem::path(c.esperado)) << c.caminho;
        EXPECT_EQ(relativoSeguro(c.caminho), c.relativo) << c.caminho;
    }
}

TEST(CaminhoSeguro, RefusesEveryPathThatCouldLeaveTheFolderOrAliasADevice) {
    const char* recusados[] = {
        "",                 // empty
        "system\\x.dll",    // backslash
        "..\\x.dll",
        "/x.dll",           // absolute
        "/etc/passwd",
        "../x.dll",         // climbs out
        "a/../../x.dll",
        "..",
        "a/..",             // the folder itself
        ".",
        "C:/x.dll",         // drive letter
        "C:x.dll",
        "x.dll:stream",     // alternate data stream
        "a/b:$DATA",
        "nul",              // devices, any case, with spaces or extensions
        "Nul.txt",
        "NUL .txt",
        "con",
        "CON ",
        "prn.log",
        "aux",
        "com1/x.dll",
        "LPT9",
        "COM\xC2\xB9",
        "lpt\xC2\xB3.bin",
        "CONIN$",
        "conout$.x",
        "dir/nul.",
        "x.dll.",           // names Windows would silently shorten
        "x.dll ",
        "pasta./x",
        "... /x",
        ".. /x",
        "a/.../b",
        "//servidor/share/x",
        "system/qz.exe\x01",  // control characters
        "a\tb.txt",
        "linha\nnova",
        "apagar\x7f.txt",
        "\x1f",
    };
    // The quotes around the path in the failure message make empty input and trailing spaces
    // visible.
    for (const char* c : recusados) {
        EXPECT_FALSE(caminhoSeguro(pasta, c)) << '"' << c << '"';
        EXPECT_FALSE(relativoSeguro(c)) << '"' << c << '"';
    }
}

TEST(CaminhoSeguro, RefusesAnEmbeddedNul) {
    // The system calls would stop at the NUL and name another file.
    std::string c("system/qz.exe\0x", 15);
    // The length 15 keeps the NUL and the "x" after it inside the std::string. Built from a plain
    // literal, the string would stop at "system/qz.exe", which motivoRecusa accepts.
    EXPECT_FALSE(caminhoSeguro(pasta, c));
    EXPECT_EQ(motivoRecusa(c), "tem um caractere de controle");
}

// Each reason quotes only the element that breaks a rule, so "con/x.dat" reports "con". An
// acceptable path gives nullopt.
TEST(MotivoRecusa, NamesWhyEachPathIsRefused) {
    struct Caso {
        const char* caminho;
        const char* motivo;
    } casos[] = {
        {"", "caminho vazio"},
        {"aux.txt", "\"aux.txt\" é um nome de dispositivo do Windows"},
        {"con/x.dat", "\"con\" é um nome de dispositivo do Windows"},
        {"a:b.txt", "tem \":\""},
        {"readme.", "\"readme.\" termina em ponto ou espaço, que o Windows descarta"},
        {"dir /x", "\"dir \" termina em ponto ou espaço, que o Windows descarta"},
        {"a\\b", "tem \"\\\" (o manifest separa pastas com \"/\")"},
        {"/x", "começa com \"/\""},
        {"../x", "sai da pasta do jogo"},
        {"a/..", "não nomeia um arquivo"},
        {"a\tb", "tem um caractere de controle"},
    };
    for (const auto& c : casos) EXPECT_EQ(motivoRecusa(c.caminho), c.motivo) << '"' << c.caminho << '"';
    EXPECT_EQ(motivoRecusa("system/qz.exe"), std::nullopt);
}

// The 8 parts in three slots give 512 paths. An accepted result, made relative to pasta, must not
// be empty, must not start with "..", and must not be "." (the folder itself).
TEST(CaminhoSeguro, NeverPointsOutsideTheFolder) {
    // Whatever the mix of elements, an accepted path stays below the folder.
    const char* partes[] = {"a", "..", ".", "", "b", "...", "c:d", "nul"};
    for (const char* x : partes)
        for (const char* y : partes)
            for (const char* z : partes) {
                // Empty parts produce doubled slashes such as "a//b", which the first test
                // accepts.
                std::string c = std::string(x) + "/" + y + "/" + z;
                auto r = caminhoSeguro(pasta, c);
                if (!r) continue;
                auto rel = r->lexically_relative(pasta);
                EXPECT_FALSE(rel.empty()) << c;
                EXPECT_NE(*rel.begin(), "..") << c;
                EXPECT_NE(rel, ".") << c;
            }
}

}  // namespace
