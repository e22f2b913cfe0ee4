// Publishing the game client and serving the patch area over loopback.
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "comum/arquivos.hpp"
#include "comum/caminho.hpp"
#include "servico/cripto.hpp"
#include "servico/patch.hpp"
#include "servico_fixture.hpp"

namespace {

// Packs the five options in the order most tests need them; empty strings and nullopt leave an
// option unset, so a call names only what that test changes.
OpcoesPublicar opcoes(fs::path jogo, std::string rotulo = "", std::optional<fs::path> launcher = std::nullopt,
                      std::string versao = "", std::optional<fs::path> chave = std::nullopt) {
    OpcoesPublicar op;
    op.jogo = std::move(jogo);
    op.rotulo = std::move(rotulo);
    op.launcher = std::move(launcher);
    op.versaoLauncher = std::move(versao);
    op.chaveAssinatura = std::move(chave);
    return op;
}

// Parent folders are created first so nested targets such as data/Some File.dat work. The unnamed
// ofstream closes at the end of the statement, so the whole content is on disk before the next
// line publishes it.
void escrever(const fs::path& p, const std::string& conteudo) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << conteudo;
}

// The game folder holds the client system/qz.exe, a 300000-byte file whose name has a space, and a
// name with '+' and '#', which exercise URL escaping. segredo.txt sits outside the game folder and
// serves as the target every escape attempt must fail to reach.
class AreaDoPatch : public ServicoTeste {
protected:
    fs::path jogo;

    // The base SetUp must run first: it sets raiz and starts the server these files are published
    // for.
    void SetUp() override {
        ServicoTeste::SetUp();
        jogo = raiz / "jogo";
        escrever(jogo / "system" / "qz.exe", "#!/bin/sh\nsleep 1\n");
        escrever(jogo / "data" / "Some File.dat", std::string(300'000, 'x'));
        escrever(jogo / "data" / "a+b#c.txt", "mais e cerquilha");
        escrever(raiz / "segredo.txt", "fora da área");
    }

    // Publishes into raiz/dados, the same folder the fixture's server was given as its data
    // folder, so the result is what the server answers with.
    Resultado<Publicacao> publicarJogo(std::string rotulo = "", std::optional<fs::path> launcher = std::nullopt,
                                       std::string versao = "", std::optional<fs::path> chave = std::nullopt) {
        return publicar(raiz / "dados", opcoes(jogo, rotulo, launcher, versao, chave));
    }

    // A failed status or parse is recorded by EXPECT without stopping the test, and a default
    // Manifest is returned so the caller's own checks fail next.
    Manifest manifestServido() {
        auto r = get("/patch/manifest.json?t=1700000000");
        EXPECT_EQ(r.status, 200);
        Manifest m;
        EXPECT_TRUE(json::ler(r.corpo, m).ok()) << r.corpo;
        return m;
    }
};

// Before any publication both the manifest and a client file answer 404, and the manifest reply is
// JSON with ok false.
TEST_F(AreaDoPatch, NothingPublishedYet) {
    auto r = get("/patch/manifest.json?t=1");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r["ok"], json::Valor(false));
    EXPECT_EQ(get("/patch/arquivos/system/qz.exe?v=0").status, 404);
}

TEST_F(AreaDoPatch, EveryListedFileIsServedWithItsSizeAndDigest) {
    auto pub = publicarJogo("1.0.3");
    ASSERT_TRUE(pub.ok()) << pub.erro().texto();
    Manifest m = manifestServido();
    EXPECT_EQ(m.Versao, "1.0.3");
    EXPECT_EQ(m.LauncherVersao, "");
    EXPECT_FALSE(m.Launcher.has_value());
    // The expected order is ascending byte order: 'S' (0x53) sorts before 'a' (0x61), so
    // "data/Some File.dat" precedes "data/a+b#c.txt".
    ASSERT_EQ(m.Arquivos.size(), 3u);
    EXPECT_EQ(m.Arquivos[0].Caminho, "data/Some File.dat");
    EXPECT_EQ(m.Arquivos[1].Caminho, "data/a+b#c.txt");
    EXPECT_EQ(m.Arquivos[2].Caminho, "system/qz.exe");
    // The client sends targets unescaped, so the test escapes by hand: a space becomes %20 and '#'
    // becomes %23, since a bare '#' would begin a fragment; '+' stays literal in a path.
    const std::map<std::string, std::string> enderecos = {
        {"data/Some File.dat", "/patch/arquivos/data/Some%20File.dat"},
        {"data/a+b#c.txt", "/patch/arquivos/data/a+b%23c.txt"},
        {"system/qz.exe", "/patch/arquivos/system/qz.exe"},
    };
    for (const auto& a : m.Arquivos) {
        // Each file is asked for by the first 16 hex characters of its digest, and the body must
        // match the listed size and full SHA-256.
        auto r = cliente().Get(enderecos.at(a.Caminho) + "?v=" + a.Sha256.substr(0, 16));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << a.Caminho;
        EXPECT_EQ(int64_t(r->body.size()), a.Tamanho) << a.Caminho;
        EXPECT_EQ(cripto::sha256Hex(r->body), a.Sha256) << a.Caminho;
    }
}

TEST_F(AreaDoPatch, PathsOutsideTheAreaAreNeverServed) {
    ASSERT_TRUE(publicarJogo().ok());
    // A link planted inside the published copy must not lead out either.
    fs::create_symlink(raiz / "segredo.txt", fs::canonical(raiz / "dados" / "patch" / "atual") / "arquivos" / "ligacao");
    // The targets cover dot segments, dots and slashes percent-encoded in either case, an encoded
    // backslash, double encoding, empty segments, an encoded NUL, a directory, the bare prefix,
    // the planted link, a path continued after manifest.json and the versions folder. Each must
    // give 404 with neither the secret text nor a passwd line in the body.
    for (const char* alvo : {
             "/patch/arquivos/../../segredo.txt",
             "/patch/arquivos/system/../../../../segredo.txt",
             "/patch/arquivos/%2e%2e/%2e%2e/%2e%2e/segredo.txt",
             "/patch/arquivos/%2E%2E%2F%2E%2E%2F%2E%2E%2Fsegredo.txt",
             "/patch/arquivos/..%5c..%5csegredo.txt",
             "/patch/arquivos/%252e%252e/segredo.txt",
             "/patch/arquivos//etc/passwd",
             "/patch/arquivos/%2Fetc%2Fpasswd",
             "/patch/arquivos/./system/qz.exe",
             "/patch/arquivos/system//qz.exe",
             "/patch/arquivos/system/qz.exe%00.txt",
             "/patch/arquivos/system",
             "/patch/arquivos/",
             "/patch/arquivos/ligacao",
             "/patch/manifest.json/../../servico.db",
             "/patch/versoes/1/manifest.json",
         }) {
        auto r = cliente().Get(alvo);
        ASSERT_TRUE(r) << alvo;
        EXPECT_EQ(r->status, 404) << alvo;
        EXPECT_EQ(r->body.find("fora da área"), std::string::npos) << alvo;
        EXPECT_EQ(r->body.find("root:"), std::string::npos) << alvo;
    }
    // Only the path picks the file: the dot segments after '?' are query text, and "x" is no
    // digest, so the current publication answers.
    EXPECT_EQ(cliente().Get("/patch/arquivos/system/qz.exe?v=x&../../segredo.txt")->status, 200) << "query ignored";
    EXPECT_EQ(post("/patch/arquivos/system/qz.exe", "").status, 405);
}

// The launcher, with version 0.5.6, is given only to the first of three publications; the manifest
// must still list it afterwards. With no label, the third publication's version is "3", the same
// number as its folder under versoes.
TEST_F(AreaDoPatch, RepublishingSwapsTheWholeAreaAndKeepsTheLauncher) {
    escrever(raiz / "QuorvintelLauncher", "novo launcher");
    ASSERT_TRUE(publicarJogo("", raiz / "QuorvintelLauncher", "0.5.6").ok());
    escrever(jogo / "data" / "a+b#c.txt", "conteúdo novo");
    fs::remove(jogo / "data" / "Some File.dat");
    ASSERT_TRUE(publicarJogo().ok());
    ASSERT_TRUE(publicarJogo().ok());

    Manifest m = manifestServido();
    EXPECT_EQ(m.Versao, "3");
    EXPECT_EQ(m.LauncherVersao, "0.5.6");
    ASSERT_TRUE(m.Launcher.has_value());
    EXPECT_EQ(m.Launcher->Caminho, "_launcher/0.5.6/QuorvintelLauncher");
    // No signing key was configured, so the launcher entry carries no signature.
    EXPECT_FALSE(m.Launcher->Assinatura.has_value());
    auto l = cliente().Get("/patch/arquivos/_launcher/0.5.6/QuorvintelLauncher?v=1");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->body, "novo launcher");
    ASSERT_EQ(m.Arquivos.size(), 2u);
    EXPECT_EQ(get("/patch/arquivos/data/Some%20File.dat").status, 404);
    EXPECT_EQ(cliente().Get("/patch/arquivos/data/a+b%23c.txt")->body, "conteúdo novo");
    // The three newest publications stay on disk.
    const fs::path versoes = raiz / "dados" / "patch" / "versoes";
    // After four publications only versoes/2, 3 and 4 remain: the oldest beyond three is removed.
    EXPECT_TRUE(fs::exists(versoes / "1"));
    ASSERT_TRUE(publicarJogo().ok());
    EXPECT_FALSE(fs::exists(versoes / "1"));
    EXPECT_TRUE(fs::exists(versoes / "2"));
    EXPECT_TRUE(fs::exists(versoes / "4"));
}

// A launcher that read its manifest before a release goes on fetching the
// files that manifest lists, for as long as that publication is kept.
TEST_F(AreaDoPatch, AFileRequestIsAnsweredFromThePublicationItsDigestNames) {
    escrever(jogo / "data" / "a+b#c.txt", "versão um");
    ASSERT_TRUE(publicarJogo().ok());
    const Manifest antigo = manifestServido();
    escrever(jogo / "data" / "a+b#c.txt", "versão dois");
    ASSERT_TRUE(publicarJogo().ok());
    const Manifest novo = manifestServido();
    auto digesto = [](const Manifest& m, const std::string& caminho) {
        for (const auto& a : m.Arquivos)
            if (a.Caminho == caminho) return a.Sha256.substr(0, 16);
        return std::string();
    };
    const std::string alvo = "/patch/arquivos/data/a+b%23c.txt";
    const std::string v1 = digesto(antigo, "data/a+b#c.txt"), v2 = digesto(novo, "data/a+b#c.txt");
    // Distinct contents give distinct 16-character prefixes, so each prefix names exactly one
    // publication of this file.
    ASSERT_NE(v1, v2);
    std::string maiusculas = v1;
    // The cast to unsigned char keeps toupper defined for bytes above 127; the uppercase case
    // shows digest matching ignores letter case.
    for (char& c : maiusculas) c = char(std::toupper(static_cast<unsigned char>(c)));
    struct Caso { std::string consulta; int status; std::string corpo; };
    // No query or a non-digest value falls back to the current publication, but a well-formed
    // digest that no kept publication lists for this path gives 404, even when it is another
    // file's digest.
    for (const Caso& c : {
             Caso{"?v=" + v1, 200, "versão um"},
             Caso{"?v=" + maiusculas, 200, "versão um"},
             Caso{"?v=" + v2, 200, "versão dois"},
             Caso{"", 200, "versão dois"},                  // no digest: the current publication
             Caso{"?v=1", 200, "versão dois"},              // not a digest: the current publication
             Caso{"?v=0123456789abcdef", 404, ""},          // a digest no kept publication lists
             Caso{"?v=" + digesto(novo, "system/qz.exe"), 404, ""},  // another file's digest
         }) {
        auto r = cliente().Get(alvo + c.consulta);
        ASSERT_TRUE(r) << c.consulta;
        EXPECT_EQ(r->status, c.status) << c.consulta;
        if (c.status == 200) {
            EXPECT_EQ(r->body, c.corpo) << c.consulta;
        }
    }
    // Unchanged files keep their digest and are found in whichever is kept.
    EXPECT_EQ(get("/patch/arquivos/system/qz.exe?v=" + digesto(antigo, "system/qz.exe")).status, 200);

    // With publications 1 to 3 kept, v1 still answers; after the fourth, publication 1 is gone and
    // v1 gives 404 although newer copies of the path exist.
    ASSERT_TRUE(publicarJogo().ok());
    EXPECT_EQ(cliente().Get(alvo + "?v=" + v1)->status, 200) << "three publications are kept";
    ASSERT_TRUE(publicarJogo().ok());
    EXPECT_EQ(cliente().Get(alvo + "?v=" + v1)->status, 404) << "a dropped publication is never replaced by another";
}

// Publishing in a loop while a client patches: whatever it fetches matches
// the manifest it fetched, byte for byte.
TEST_F(AreaDoPatch, PublishingWhileAClientPatchesNeverGivesItWrongBytes) {
    // fim lets the main thread stop the publisher early; publicadas counts only successful
    // publications. Each round writes a size of 300000+i, so every round's digest differs even
    // when the letter repeats after 26 rounds.
    std::atomic<bool> fim{false};
    std::atomic<int> publicadas{0};
    ASSERT_TRUE(publicarJogo().ok());
    std::thread publicador([&] {
        for (int i = 0; i < 40 && !fim; ++i) {
            escrever(jogo / "data" / "a+b#c.txt", "rodada " + std::to_string(i));
            escrever(jogo / "data" / "Some File.dat", std::string(300'000 + size_t(i), char('a' + i % 26)));
            if (publicar(raiz / "dados", opcoes(jogo)).ok()) ++publicadas;
        }
    });
    int divergentes = 0, passadas = 0, arquivosBaixados = 0;
    const std::map<std::string, std::string> enderecos = {
        {"data/Some File.dat", "/patch/arquivos/data/Some%20File.dat"},
        {"data/a+b#c.txt", "/patch/arquivos/data/a+b%23c.txt"},
        {"system/qz.exe", "/patch/arquivos/system/qz.exe"},
    };
    auto c = cliente();
    // The loop ends once the publisher has made 40 publications, or after 2000 completed passes if
    // it falls short.
    while (publicadas < 40 && passadas < 2000) {
        auto rm = c.Get("/patch/manifest.json?t=1");
        Manifest m;
        if (!rm || rm->status != 200 || !json::ler(rm->body, m)) continue;
        for (const auto& a : m.Arquivos) {
            auto r = c.Get(enderecos.at(a.Caminho) + "?v=" + a.Sha256.substr(0, 16));
            if (!r || r->status != 200) continue;  // dropped after three newer ones: a retry, never wrong bytes
            ++arquivosBaixados;
            // Every fetched body is checked against the digest from the manifest fetched just
            // before it.
            if (cripto::sha256Hex(r->body) != a.Sha256) ++divergentes;
        }
        ++passadas;
    }
    // fim is set before the join so a publisher still running stops at its next round.
    fim = true;
    publicador.join();
    EXPECT_EQ(divergentes, 0);
    EXPECT_GT(arquivosBaixados, 0);
    // More than one publication must have happened, or the test would not have overlapped
    // publishing with fetching.
    EXPECT_GT(publicadas.load(), 1);
}

// EVP_DecodeBlock returns 3 bytes for every 4 input characters, padding included: a 32-byte key is
// 44 characters and decodes to 33 bytes, and a 64-byte signature is 88 characters and decodes to
// 66, hence the cuts to 32 and 64. The Ed25519 check runs in one call with no separate digest, and
// the function gives false when the key cannot be built.
bool assinaturaValida(const std::string& publicaB64, const std::string& assinaturaB64, const std::string& dados) {
    auto decodificar = [](const std::string& b64) {
        std::string r(b64.size(), '\0');
        int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                                reinterpret_cast<const unsigned char*>(b64.data()), int(b64.size()));
        r.resize(n < 0 ? 0 : size_t(n));  // padded to whole 3-byte groups; callers cut
        return r;
    };
    std::string publica = decodificar(publicaB64).substr(0, 32);
    std::string assinatura = decodificar(assinaturaB64).substr(0, 64);
    EVP_PKEY* chave = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                  reinterpret_cast<const unsigned char*>(publica.data()), 32);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = chave && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, chave) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size(),
                               reinterpret_cast<const unsigned char*>(dados.data()), dados.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(chave);
    return ok;
}

TEST_F(AreaDoPatch, TheLauncherEntryIsSignedWhenAKeyIsConfigured) {
    const fs::path pem = raiz / "assinatura.pem";
    auto publica = cripto::gerarChaveAssinatura(pem);
    ASSERT_TRUE(publica.ok()) << publica.erro().texto();
    // The new key file must have exactly owner read and write.
    EXPECT_EQ(fs::status(pem).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(cripto::gerarChaveAssinatura(pem).ok()) << "an existing key is never replaced";

    escrever(raiz / "QuorvintelLauncher", "launcher assinado");
    ASSERT_TRUE(publicarJogo("", raiz / "QuorvintelLauncher", "0.6.0", pem).ok());
    Manifest m = manifestServido();
    ASSERT_TRUE(m.Launcher && m.Launcher->Assinatura);
    // The signature must verify against the launcher's exact bytes and fail for any other content.
    EXPECT_TRUE(assinaturaValida(*publica, *m.Launcher->Assinatura, "launcher assinado"));
    EXPECT_FALSE(assinaturaValida(*publica, *m.Launcher->Assinatura, "launcher trocado"));
}

// Each case's error text is compared in full. raiz/dados exists but has no client, "0.6-beta" is
// not dotted digits, and L, holding "x", stands as the signing key; afterwards the area still
// serves "bom" and no versoes/2 remains.
TEST_F(AreaDoPatch, BadPublicationsAreRefusedAndLeaveTheAreaAsItWas) {
    ASSERT_TRUE(publicarJogo("bom").ok());
    struct Caso { const char* nome; OpcoesPublicar op; std::string erro; };
    escrever(raiz / "L", "x");
    for (Caso c : {
             Caso{"missing folder", opcoes(raiz / "nada"), "a pasta do jogo não existe: " + (raiz / "nada").string()},
             Caso{"no client", opcoes(raiz / "dados"),
                  "a pasta do jogo não tem o cliente system/qz.exe: " + (raiz / "dados").string()},
             Caso{"bad launcher version", opcoes(jogo, "", raiz / "L", "0.6-beta"),
                  "a versão do launcher precisa ser números separados por pontos, como 0.5.6"},
             Caso{"missing launcher", opcoes(jogo, "", raiz / "X", "1.0"),
                  "launcher não encontrado: " + (raiz / "X").string()},
             Caso{"signing key that is no key", opcoes(jogo, "", raiz / "L", "1.0", raiz / "L"),
                  "a chave de assinatura não é uma chave privada Ed25519 em PEM"},
         }) {
        auto r = publicar(raiz / "dados", c.op);
        ASSERT_FALSE(r.ok()) << c.nome;
        EXPECT_EQ(r.erro().texto(), c.erro) << c.nome;
    }
    EXPECT_EQ(manifestServido().Versao, "bom");
    EXPECT_TRUE(fs::exists(raiz / "dados" / "patch" / "versoes" / "1"));
    EXPECT_FALSE(fs::exists(raiz / "dados" / "patch" / "versoes" / "2")) << "nothing half-built is left";
}

TEST_F(AreaDoPatch, LinksAndUnsafeNamesInTheGameFolderAreLeftOut) {
    fs::create_symlink(raiz / "segredo.txt", jogo / "atalho.txt");
    escrever(jogo / "dir\\nome.dat", "barra invertida");
    escrever(jogo / "latin1-\xe9.dat", "nome em latin-1");
    auto pub = publicarJogo();
    ASSERT_TRUE(pub.ok());
    // Three entries are skipped: the link, the name with a backslash, and the name with a byte its
    // own name marks as Latin-1.
    EXPECT_EQ(pub->ignorados.size(), 3u);
    for (const auto& a : manifestServido().Arquivos) {
        EXPECT_NE(a.Caminho, "atalho.txt");
        EXPECT_EQ(a.Caminho.find('\\'), std::string::npos);
    }
}

// Each reason names the path and, for a folder component such as con, that component; the control
// byte is shown escaped as \x1b.
TEST_F(AreaDoPatch, NamesTheLauncherWouldRefuseAreLeftOutWithTheirReason) {
    struct Caso {
        const char* nome;
        const char* motivo;
    } casos[] = {
        {"aux.txt", "aux.txt: \"aux.txt\" é um nome de dispositivo do Windows"},
        {"a:b.txt", "a:b.txt: tem \":\""},
        {"readme.", "readme.: \"readme.\" termina em ponto ou espaço, que o Windows descarta"},
        {"con/x.dat", "con/x.dat: \"con\" é um nome de dispositivo do Windows"},
        {"linha\x1bnova.txt", "linha\\x1bnova.txt: tem um caractere de controle"},
    };
    for (const auto& c : casos) escrever(jogo / c.nome, "recusado");
    auto pub = publicarJogo();
    ASSERT_TRUE(pub.ok()) << pub.erro().texto();
    for (const auto& c : casos)
        EXPECT_NE(std::find(pub->ignorados.begin(), pub->ignorados.end(), c.motivo), pub->ignorados.end()) << c.motivo;
    // The count equals the cases, so nothing else was skipped; motivoRecusa then finds no reason
    // for any served path.
    EXPECT_EQ(pub->ignorados.size(), std::size(casos));
    auto m = manifestServido();
    EXPECT_EQ(m.Arquivos.size(), 3u);
    for (const auto& a : m.Arquivos) EXPECT_FALSE(motivoRecusa(a.Caminho)) << a.Caminho;
}

TEST_F(AreaDoPatch, AManifestLargerThanLaunchersReadIsNotPublished) {
    ASSERT_TRUE(publicarJogo("bom").ok());
    auto op = opcoes(jogo, "grande");
    // 200 bytes is smaller than this manifest, so publishing fails before anything replaces the
    // current area.
    op.limiteManifest = 200;
    auto r = publicar(raiz / "dados", op);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.erro().texto().find("acima do limite de 200 bytes que o launcher lê; nada foi publicado"),
              std::string::npos)
        << r.erro().texto();
    EXPECT_EQ(manifestServido().Versao, "bom");
    EXPECT_FALSE(fs::exists(raiz / "dados" / "patch" / "versoes" / "2")) << "nothing half-built is left";

    // Back at the standard limit, the same options publish.
    op.limiteManifest = limiteManifest;  // the launcher's own 8 MiB
    EXPECT_TRUE(publicar(raiz / "dados", op).ok());
}

TEST(CaminhoPlano, OnlyPlainRelativePaths) {
    struct Caso { const char* caminho; bool plano; };
    // "..." is a plain name, since only whole "." or ".." segments are refused; empty paths,
    // absolute paths, empty segments, a trailing slash, backslashes and control characters are
    // also refused.
    for (const Caso& c : {Caso{"system/qz.exe", true}, Caso{"a b/c+d#e.txt", true}, Caso{"...", true},
                          Caso{"", false}, Caso{"/etc/passwd", false}, Caso{"a//b", false}, Caso{"a/", false},
                          Caso{"../x", false}, Caso{"a/../b", false}, Caso{"./a", false}, Caso{"a\\b", false},
                          Caso{"a\nb", false}}) {
        EXPECT_EQ(caminhoPlano(c.caminho), c.plano) << c.caminho;
    }
    // The length constructor keeps the embedded NUL, which a C string literal alone would cut off.
    EXPECT_FALSE(caminhoPlano(std::string("a\0b", 3)));
}

}  // namespace
