/*
 * Tests manifest download and decoding against a real loopback patch server and the real
 * transport, plus the builder of per-file URLs. Each fixture test owns a fresh AreaPatch whose
 * manifest body, HTTP status and recorded time-query values drive what baixarManifest sees and
 * what the test can inspect afterwards. cliente() must be called after the server is up, since it
 * copies the server's base address. The cases cover field decoding, absent or null members, bodies
 * that cannot be decoded, non-200 statuses, the read cap, the time query and a transport failure.
 */
#include "atualizador/manifest.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "apoio/area_patch.hpp"
#include "apoio/transporte.hpp"

using namespace std::chrono_literals;

namespace {

class ManifestTest : public ::testing::Test {
protected:
    ClientePatch cliente() {
        ClientePatch c;
        c.transporte = &transporteReal();
        c.base = area.base();
        // The 5 s limit bounds each request, so a server that stops answering fails the test
        // instead of hanging it.
        c.limite = 5s;
        return c;
    }
    AreaPatch area;
};

// "LAUNCHER_VERSAO" still lands in LauncherVersao and the unknown "extra" member is skipped; the
// second file entry has only a path, so its size decodes as 0.
TEST_F(ManifestTest, DecodesEveryFieldIgnoringUnknownMembersAndLetterCase) {
    area.manifest = R"({"versao":"v7","LAUNCHER_VERSAO":"0.6.0","extra":1,
        "launcher":{"caminho":"QuorvintelLauncher","tamanho":10,"sha256":"ab","assinatura":"c2ln"},
        "arquivos":[{"caminho":"system/x.dll","tamanho":1024,"sha256":"00ff"},{"caminho":"a b.txt"}]})";
    auto m = baixarManifest(cliente());
    ASSERT_TRUE(m) << m.erro().texto();
    EXPECT_EQ(m->Versao, "v7");
    EXPECT_EQ(m->LauncherVersao, "0.6.0");
    ASSERT_TRUE(m->Launcher);
    EXPECT_EQ(m->Launcher->Caminho, "QuorvintelLauncher");
    EXPECT_EQ(m->Launcher->Tamanho, 10);
    EXPECT_EQ(m->Launcher->Assinatura, "c2ln");
    ASSERT_EQ(m->Arquivos.size(), 2u);
    EXPECT_EQ(m->Arquivos[0].Caminho, "system/x.dll");
    EXPECT_EQ(m->Arquivos[0].Tamanho, 1024);
    EXPECT_EQ(m->Arquivos[0].Sha256, "00ff");
    EXPECT_EQ(m->Arquivos[1].Tamanho, 0);
}

TEST_F(ManifestTest, DocumentsWithoutALauncher) {
    // A bare JSON null and explicit null members both decode as success, with no launcher and an
    // empty file list.
    for (std::string texto : {std::string("null"), std::string(R"({"versao":"1"})"),
                              std::string(R"({"launcher":null,"arquivos":null})")}) {
        area.manifest = texto;
        auto m = baixarManifest(cliente());
        ASSERT_TRUE(m) << texto << ": " << m.erro().texto();
        EXPECT_FALSE(m->Launcher) << texto;
        EXPECT_TRUE(m->Arquivos.empty()) << texto;
    }
}

TEST_F(ManifestTest, UndecodableBodiesFail) {
    // An empty body, a truncated object, non-JSON text and a list member holding a string must
    // each fail rather than yield a partial manifest.
    for (std::string texto : {std::string(""), std::string("{\"versao\":"), std::string("<html>"),
                              std::string(R"({"arquivos":"nao"})")}) {
        area.manifest = texto;
        EXPECT_FALSE(baixarManifest(cliente())) << texto;
    }
}

TEST_F(ManifestTest, EveryStatusButOkIsAFailureNamingTheCode) {
    // 204 and 304 are included: any status other than 200, even one HTTP counts as success, is an
    // error whose text names the number.
    for (int st : {204, 304, 403, 404, 500}) {
        area.statusManifest = st;
        auto m = baixarManifest(cliente());
        ASSERT_FALSE(m) << st;
        EXPECT_EQ(m.erro().texto(), "servidor respondeu " + std::to_string(st));
    }
}

TEST_F(ManifestTest, ReadsAtMostEightMebibytes) {
    // A document of exactly 8 MiB: padded with spaces inside the object.
    std::string inicio = R"({"versao":"grande")", fim = "}";
    // Padding fills the gap, so inicio + spaces + "}" is exactly limiteManifest bytes and the
    // closing brace is the last byte read.
    std::string exato = inicio + std::string(size_t(limiteManifest) - inicio.size() - fim.size(), ' ') + fim;
    ASSERT_EQ(int64_t(exato.size()), limiteManifest);
    area.manifest = exato;
    auto m = baixarManifest(cliente());
    ASSERT_TRUE(m) << m.erro().texto();
    EXPECT_EQ(m->Versao, "grande");

    // Here the padding alone fills the limit, so the closing brace is byte limit+1 and is never
    // read: the value is incomplete and decoding fails.
    area.manifest = inicio + std::string(size_t(limiteManifest) - inicio.size(), ' ') + fim;
    EXPECT_FALSE(baixarManifest(cliente()));

    // Whatever follows the first complete value is never looked at.
    area.manifest = exato + std::string(1000, 'x');
    // The body is over the limit, yet this succeeds: the cap bounds how much is read, and the
    // complete object ends within it.
    EXPECT_TRUE(baixarManifest(cliente()));
}

TEST_F(ManifestTest, TimeQueryIsTheCurrentUnixSecond) {
    auto c = cliente();
    auto antes = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(baixarManifest(c));
    auto depois = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_EQ(area.valoresT.size(), 1u);
    // The value the server recorded must fall between the clock readings taken just before and
    // just after the call.
    auto t = std::stoll(area.valoresT[0]);
    EXPECT_GE(t, antes);
    EXPECT_LE(t, depois);
    EXPECT_EQ(area.valoresT[0], std::to_string(t));  // no sign, no leading zeros

    int64_t segundo = 1700000000;
    // With segundosUnix injected, two fetches in the same second send the same value and the next
    // second sends the next one; valoresT[0] is still the real-clock fetch above.
    c.segundosUnix = [&] { return segundo; };
    ASSERT_TRUE(baixarManifest(c));
    ASSERT_TRUE(baixarManifest(c));
    segundo++;
    ASSERT_TRUE(baixarManifest(c));
    EXPECT_EQ(area.valoresT[1], "1700000000");
    EXPECT_EQ(area.valoresT[2], "1700000000");
    EXPECT_EQ(area.valoresT[3], "1700000001");
}

TEST_F(ManifestTest, TransportFailureCarriesTheClientsText) {
    auto c = cliente();
    area.s.parar();
    auto m = baixarManifest(c);
    ASSERT_FALSE(m);
    // Stopping the server makes the connection fail; "onnect" matches the client's text whether it
    // begins with a capital or not.
    EXPECT_NE(m.erro().texto().find("onnect"), std::string::npos) << m.erro().texto();
}

// The size argument 99 never shows in the URL, and v= takes at most the first 16 characters of the
// digest. For example "0123456789abcdef0011" gives "v=0123456789abcdef", "ff" is kept whole and an
// empty digest leaves "v=". Slashes, even doubled ones, and letter case are kept; space, '#', ';',
// ',', '?', '%' and backslash are percent-encoded; non-ASCII letters are encoded byte by byte from
// UTF-8.
TEST(UrlArquivo, EscapesEachSegmentAndAddsTheDigestPrefix) {
    struct Caso {
        const char* caminho;
        const char* sha;
        const char* fim;
    } casos[] = {
        {"system/Some File.dat", "0123456789abcdef0011", "/patch/arquivos/system/Some%20File.dat?v=0123456789abcdef"},
        {"a+b/c#d.txt", "ff", "/patch/arquivos/a+b/c%23d.txt?v=ff"},
        {"A//B", "", "/patch/arquivos/A//B?v="},
        {"$&+:=@-_.~", "x", "/patch/arquivos/$&+:=@-_.~?v=x"},
        {"a;b,c?d%e\\f", "x", "/patch/arquivos/a%3Bb%2Cc%3Fd%25e%5Cf?v=x"},
        {"ação.txt", "x", "/patch/arquivos/a%C3%A7%C3%A3o.txt?v=x"},
        {"CaSe/MiXtO.DLL", "x", "/patch/arquivos/CaSe/MiXtO.DLL?v=x"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(urlArquivo("https://h.example", c.caminho, 99, c.sha), std::string("https://h.example") + c.fim)
            << c.caminho;
}

}  // namespace
