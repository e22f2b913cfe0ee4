/*
 * Drives the updater end to end: rodarPatch and iniciarPatch on an Atualizador, against a loopback
 * patch server, a temporary game folder and fakes for host, disk, processes, clock and system.
 * Each run reports through the bridge as "progressoPatch(<json>)" scripts on HostFalso; eventos()
 * drains and parses them, and fases() and baixandos() reduce them further. The fake clock advances
 * by passoPorLeitura on each reading and records each wait in sonos, so throttling and retry
 * delays can be checked without real time passing. The cache the run leaves in estado.dados is
 * reloaded with carregarCache to check what the run remembered.
 */
#include "atualizador/patch.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "apoio/area_patch.hpp"
#include "apoio/chaves.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/relogio_falso.hpp"
#include "atualizador/baixar.hpp"
#include "atualizador/cache.hpp"
#include "plataforma/teste/disco_falso.hpp"
#include "plataforma/teste/host_falso.hpp"
#include "plataforma/teste/processos_falso.hpp"
#include "plataforma/teste/sistema_falso.hpp"
#include "apoio/transporte.hpp"
#include "plataforma/posix/posix.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The build's own version in quotes, exactly as publicar writes it into launcher_versao; tests
// replace it to offer a different launcher version.
const std::string versaoEntreAspas = "\"" QUORVINTEL_VERSAO "\"";

struct ArquivoTeste {
    std::string caminho;
    std::string conteudo;
};

class PatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With coalescing off, every progress event reaches the scripts list, so counts of events
        // can be asserted exactly.
        host.imediato = true;  // every event seen, none coalesced
        estado.dados = tmp / "dados";
        fs::create_directories(estado.dados);
        estado.configAtual.Pasta = jogo.string();
        escreverArquivo(jogo / "system/qz.exe", "cliente");
        a.cliente.base = area.base();
        a.cliente.transporte = &transporteReal();
        a.cliente.limite = 5s;
        a.chavePublica = chaves.publica();
        sistema.exe = tmp / "bin/QuorvintelLauncher";
        escreverArquivo(sistema.exe, "launcher velho");
    }

    // Publishes the files and a manifest listing them in this order.
    void publicar(const std::vector<ArquivoTeste>& arquivos, const std::string& launcher = "") {
        std::string lista;
        for (const auto& f : arquivos) {
            area.publicar(f.caminho, f.conteudo);
            if (!lista.empty()) lista += ",";
            lista += R"({"caminho":)" + json::escrever(f.caminho) + R"(,"tamanho":)" +
                     std::to_string(f.conteudo.size()) + R"(,"sha256":")" + sha256De(f.conteudo) + R"("})";
        }
        // The launcher fragment is spliced in verbatim before "arquivos", so a caller's fragment
        // must end with a comma. launcher_versao equals the build's version, so no launcher update
        // is offered unless a test replaces it.
        area.manifest = R"({"versao":"P1","launcher_versao":")" QUORVINTEL_VERSAO R"(",)" + launcher + R"("arquivos":[)" + lista + "]}";
    }

    // Each script must start with "progressoPatch(", and the last character is dropped along with
    // the prefix, leaving the JSON argument to parse.
    std::vector<progresso> eventos() {
        host.drenar();
        std::vector<progresso> r;
        for (const auto& s : host.scripts) {
            const std::string ini = "progressoPatch(";
            EXPECT_EQ(s.rfind(ini, 0), 0u) << s;
            progresso p;
            EXPECT_TRUE(json::ler(std::string_view(s).substr(ini.size(), s.size() - ini.size() - 1), p)) << s;
            r.push_back(p);
        }
        return r;
    }

    std::vector<std::string> fases() {
        std::vector<std::string> r;
        for (const auto& e : eventos()) r.push_back(e.Fase);
        return r;
    }

    int baixandos() {
        int n = 0;
        for (const auto& e : eventos()) n += e.Fase == "baixando";
        return n;
    }

    Chaves chaves;
    AreaPatch area;
    PastaTemporaria tmp;
    fs::path jogo = tmp / "jogo";
    HostFalso host;
    ponte::Ponte ponte{host};
    SistemaFalso sistema;
    DiscoFalso disco;
    ProcessosFalso processos;
    RelogioFalso relogio;
    Estado estado;
    // Members are initialised in declaration order, so the updater is built after the state,
    // bridge and fakes it is given.
    Atualizador a{estado, ponte, sistema, disco, processos, relogio};
};

// A 503 for the manifest produces a single "semrede" event, and the expected text fixes all seven
// members, their order and their zero or empty defaults.
TEST_F(PatchTest, EveryEventCarriesAllSevenMembersInOrder) {
    area.statusManifest = 503;
    rodarPatch(a, false);
    host.drenar();
    EXPECT_EQ(host.scripts, (std::vector<std::string>{
                                R"(progressoPatch({"fase":"semrede","pct":0,"arquivo":"","atual":0,"total":0,"versao":"","erro":""}))"}));
}

// Without the game client the run stops at "sempasta" before verifying anything, so no cache file
// is created.
TEST_F(PatchTest, AMissingGameClientEndsTheRunWithoutTouchingTheCache) {
    publicar({{"a.txt", "a"}});
    fs::remove(jogo / "system/qz.exe");
    rodarPatch(a, false);
    EXPECT_EQ(fases(), (std::vector<std::string>{"sempasta"}));
    EXPECT_FALSE(fs::exists(estado.dados / "patch_cache.json"));
}

TEST_F(PatchTest, VerificationCountsRefusedEntriesButSendsNothingForThem) {
    // The middle entry "../fora.txt" is refused. The first event is 1 of 3 at 33%; the next is
    // Atual 3 at 100%, so the refused entry still counts toward the total but gets no event. The
    // files already present match, so nothing is requested.
    publicar({{"a.txt", "a"}, {"../fora.txt", "x"}, {"c.txt", "c"}});
    escreverArquivo(jogo / "a.txt", "a");
    escreverArquivo(jogo / "c.txt", "c");
    rodarPatch(a, false);
    auto ev = eventos();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].Fase, "verificando");
    EXPECT_EQ(ev[0].Pct, 33);
    EXPECT_EQ(ev[0].Atual, 1);
    EXPECT_EQ(ev[0].Total, 3);
    EXPECT_EQ(ev[0].Arquivo, "a.txt");
    EXPECT_EQ(ev[1].Pct, 100);
    EXPECT_EQ(ev[1].Atual, 3);
    EXPECT_EQ(ev[2].Fase, "pronto");
    EXPECT_EQ(ev[2].Pct, 100);
    EXPECT_EQ(ev[2].Versao, "P1");
    EXPECT_FALSE(fs::exists(tmp / "fora.txt"));
    EXPECT_TRUE(area.pedidosDe("").empty());
}

TEST_F(PatchTest, HostileManifestPathsNeverWriteOutsideTheGameFolder) {
    // The list mixes parent escapes, absolute and drive paths, a stream suffix, device names,
    // backslashes, a trailing dot and a space before "..". Only "dentro.txt" is fetched, in a
    // single request.
    std::vector<ArquivoTeste> hostis;
    for (const char* c : {"../fora1", "a/../../fora2", "/tmp/fora3", "C:/fora4", "x:stream", "nul", "con.txt",
                          "..\\fora5", "fora6.", "sub/ ../../fora7"})
        hostis.push_back({c, "mau"});
    hostis.push_back({"dentro.txt", "bom"});
    publicar(hostis);
    rodarPatch(a, false);
    auto f = fases();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f.back(), "pronto");
    EXPECT_EQ(lerArquivo(jogo / "dentro.txt"), "bom");
    EXPECT_EQ(area.pedidosDe("").size(), 1u);
    // The whole temporary tree is walked: every entry must sit under jogo, dados or bin, the last
    // holding the fake launcher executable.
    for (auto& e : fs::recursive_directory_iterator(tmp.caminho)) {
        auto rel = e.path().lexically_relative(tmp.caminho).string();
        EXPECT_TRUE(rel.rfind("jogo", 0) == 0 || rel.rfind("dados", 0) == 0 || rel.rfind("bin", 0) == 0) << rel;
    }
}

TEST_F(PatchTest, DownloadsWhatIsMissingOrDifferentAndRemembersIt) {
    std::string grande(900000, 'g');
    publicar({{"system/a.dll", grande}, {"b.txt", "novo"}, {"c.txt", "igual"}});
    // b.txt has the right size but the wrong bytes, so only its digest reveals the difference;
    // c.txt matches and is not fetched, which leaves Total at 2 downloads.
    escreverArquivo(jogo / "b.txt", "velh");  // same size, other content
    escreverArquivo(jogo / "c.txt", "igual");
    relogio.passoPorLeitura = 200ms;  // every chunk is past the throttle
    rodarPatch(a, false);
    auto ev = eventos();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back().Fase, "pronto");
    EXPECT_EQ(lerArquivo(jogo / "system/a.dll"), grande);
    EXPECT_EQ(lerArquivo(jogo / "b.txt"), "novo");

    int64_t ultimoPct = 0;
    // Download percentages must never go backwards and never exceed 100 across both files.
    for (const auto& e : ev) {
        if (e.Fase != "baixando") continue;
        EXPECT_EQ(e.Total, 2);
        EXPECT_EQ(e.Versao, "P1");
        EXPECT_GE(e.Pct, ultimoPct);
        EXPECT_LE(e.Pct, 100);
        ultimoPct = e.Pct;
    }
    // With 200 ms passing on each clock reading, the 900000-byte file alone produces several
    // chunks, each reporting.
    EXPECT_GE(baixandos(), 3);

    // The cache holds all three files, c.txt included. For b.txt it records size 4, the file's
    // time in nanoseconds as the disk reports it, and the digest of "novo".
    auto cache = carregarCache(estado.dados);
    ASSERT_EQ(cache.size(), 3u);
    auto info = *disco::doSistema().consultar(jogo / "b.txt");
    EXPECT_EQ(cache["b.txt"].Tamanho, 4);
    EXPECT_EQ(cache["b.txt"].Data, info.dataNs);
    EXPECT_EQ(cache["b.txt"].Sha256, sha256De("novo"));
}

TEST_F(PatchTest, BaixandoIsThrottledAcrossTheWholeRun) {
    // Two 700000-byte files with the clock standing still give exactly one "baixando": the
    // throttle is shared by the whole run and does not restart per file.
    publicar({{"a", std::string(700000, 'a')}, {"b", std::string(700000, 'b')}});
    rodarPatch(a, false);  // the clock never moves: only the run's first chunk reports
    EXPECT_EQ(baixandos(), 1);
}

TEST_F(PatchTest, ZeroByteDownloadsSendNoBaixando) {
    // Empty files send no "baixando" at all, yet the second one is still created on disk.
    publicar({{"vazio1", ""}, {"vazio2", ""}});
    relogio.passoPorLeitura = 1s;
    rodarPatch(a, false);
    EXPECT_EQ(fases(), (std::vector<std::string>{"verificando", "verificando", "pronto"}));
    EXPECT_TRUE(fs::exists(jogo / "vazio2"));
}

TEST_F(PatchTest, TheCacheSkipsReadingUnchangedFilesUnlessForced) {
    publicar({{"a.txt", "conteudo"}});
    escreverArquivo(jogo / "a.txt", "conteudo");
    rodarPatch(a, false);
    ASSERT_EQ(fases().back(), "pronto");

    // Same size and time, other bytes: only a read could notice.
    auto data = fs::last_write_time(jogo / "a.txt");
    escreverArquivo(jogo / "a.txt", "CONTEUDO");
    fs::last_write_time(jogo / "a.txt", data);
    rodarPatch(a, false);
    // A normal run trusts the cache entry and never requests a.txt; the forced run reads the file,
    // finds the mismatch and downloads it once, restoring "conteudo".
    EXPECT_TRUE(area.pedidosDe("a.txt").empty());

    rodarPatch(a, true);
    EXPECT_EQ(area.pedidosDe("a.txt").size(), 1u);
    EXPECT_EQ(lerArquivo(jogo / "a.txt"), "conteudo");
}

TEST_F(PatchTest, ATouchedFileIsHashedAgainAndItsEntryRefreshed) {
    publicar({{"a.txt", "conteudo"}});
    escreverArquivo(jogo / "a.txt", "conteudo");
    rodarPatch(a, false);
    // Only the time moves, 5 s ahead, and the bytes still match: the file is hashed again without
    // a download, and its cache entry takes the new time.
    fs::last_write_time(jogo / "a.txt", fs::last_write_time(jogo / "a.txt") + 5s);
    rodarPatch(a, false);
    EXPECT_TRUE(area.pedidosDe("a.txt").empty());
    EXPECT_EQ(carregarCache(estado.dados)["a.txt"].Data, disco::doSistema().consultar(jogo / "a.txt")->dataNs);
}

TEST_F(PatchTest, VerificandoIsThrottledButTheFirstAndLastAlwaysGo) {
    std::vector<ArquivoTeste> arquivos;
    for (int i = 0; i < 50; ++i) arquivos.push_back({"f" + std::to_string(i), "x"});
    arquivos.push_back({"../recusado", "x"});  // the last accepted entry is the one before
    publicar(arquivos);
    for (int i = 0; i < 50; ++i) escreverArquivo(jogo / ("f" + std::to_string(i)), "x");
    relogio.passoPorLeitura = 30ms;  // each entry reads the clock once: one event per 4 entries
    // With one 30 ms step per entry, events arrive at Atual 1, 5, 9, … 49. Atual 50 is added
    // because it is the last accepted entry, even though the refused entry follows it in the
    // manifest.
    rodarPatch(a, false);
    std::vector<int64_t> atuais;
    for (const auto& e : eventos())
        if (e.Fase == "verificando") atuais.push_back(e.Atual);
    std::vector<int64_t> esperado;
    for (int64_t k = 1; k <= 50; k += 4) esperado.push_back(k);
    esperado.push_back(50);
    EXPECT_EQ(atuais, esperado);
    EXPECT_EQ(fases().back(), "pronto");
}

TEST_F(PatchTest, AForcedCheckHashesOnEveryWorkerAndKeepsManifestOrder) {
    std::vector<ArquivoTeste> arquivos;
    // 40 files of 1000+i bytes each, so every file has a distinct size and content.
    for (int i = 0; i < 40; ++i) arquivos.push_back({"d/f" + std::to_string(i), std::string(size_t(1000 + i), char('a' + i % 26))});
    publicar(arquivos);
    for (int i = 0; i < 40; ++i) {
        // Every seventh file damaged with its size kept: only its digest can tell.
        std::string c = arquivos[size_t(i)].conteudo;
        // The damaged indices are 3, 10, 17, 24, 31 and 38.
        if (i % 7 == 3) c[0] = '#';
        escreverArquivo(jogo / arquivos[size_t(i)].caminho, c);
    }
    // A file that cannot be read is downloaded again, like a damaged one.
    disco.falharLeitura = [&](const fs::path& p) -> std::optional<Erro> {
        if (p == jogo / "d/f20") return Erro::simples("read: Input/output error");
        return std::nullopt;
    };
    rodarPatch(a, true);
    EXPECT_EQ(fases().back(), "pronto");
    // Seven requests in manifest order: the six damaged files plus f20, which failed to read. Each
    // carries "?v=" and the first 16 hex digits of its digest, even though workers hash in
    // parallel.
    EXPECT_EQ(area.pedidosDe("d/"), (std::vector<std::string>{
                                         "d/f3?v=" + sha256De(arquivos[3].conteudo).substr(0, 16),
                                         "d/f10?v=" + sha256De(arquivos[10].conteudo).substr(0, 16),
                                         "d/f17?v=" + sha256De(arquivos[17].conteudo).substr(0, 16),
                                         "d/f20?v=" + sha256De(arquivos[20].conteudo).substr(0, 16),
                                         "d/f24?v=" + sha256De(arquivos[24].conteudo).substr(0, 16),
                                         "d/f31?v=" + sha256De(arquivos[31].conteudo).substr(0, 16),
                                         "d/f38?v=" + sha256De(arquivos[38].conteudo).substr(0, 16),
                                     }));
    auto cache = carregarCache(estado.dados);
    for (const auto& f : arquivos) {
        EXPECT_EQ(lerArquivo(jogo / f.caminho), f.conteudo) << f.caminho;
        EXPECT_EQ(cache[f.caminho].Sha256, sha256De(f.conteudo)) << f.caminho;
        EXPECT_EQ(cache[f.caminho].Data, disco::doSistema().consultar(jogo / f.caminho)->dataNs) << f.caminho;
    }
    int64_t anterior = 0;
    for (const auto& e : eventos()) {
        if (e.Fase != "verificando") continue;
        EXPECT_GT(e.Atual, anterior);
        anterior = e.Atual;
    }
    // Verification events must rise strictly and end at 40, so parallel hashing never shows out of
    // order.
    EXPECT_EQ(anterior, 40);
}

TEST_F(PatchTest, ALongListIsQueriedInPartsButJudgedInManifestOrder) {
    // Long enough for the metadata queries to be split among workers.
    std::vector<ArquivoTeste> arquivos;
    // 700 files spread over 7 folders, "p0" to "p6", enough for the metadata queries to be split
    // among workers.
    for (int i = 0; i < 700; ++i) arquivos.push_back({"p" + std::to_string(i % 7) + "/f" + std::to_string(i), "c" + std::to_string(i)});
    publicar(arquivos);
    std::vector<std::string> esperados;
    for (int i = 0; i < 700; ++i) {
        const auto& f = arquivos[size_t(i)];
        // The skipped indices are 5, 102, 199, 296, 393, 490, 587 and 684: eight missing files,
        // expected in this order.
        if (i % 97 == 5) esperados.push_back(f.caminho + "?v=" + sha256De(f.conteudo).substr(0, 16));  // missing
        else escreverArquivo(jogo / f.caminho, f.conteudo);
    }
    rodarPatch(a, false);
    EXPECT_EQ(fases().back(), "pronto");
    EXPECT_EQ(area.pedidosDe("p"), esperados);
    EXPECT_EQ(carregarCache(estado.dados).size(), 700u);

    // Second run: everything comes from the cache, nothing is read or fetched.
    area.pedidos.clear();
    // Every read now fails, so a run that still ends in "pronto" with no requests shows that all
    // 700 entries were judged from the cache alone.
    disco.falharLeitura = [](const fs::path& p) -> std::optional<Erro> { return Erro::simples("lido: " + p.string()); };
    rodarPatch(a, false);
    EXPECT_EQ(fases().back(), "pronto");
    EXPECT_TRUE(area.pedidosDe("").empty());
}

TEST_F(PatchTest, TheCacheIsWrittenOnlyWhenItChanged) {
    publicar({{"a.txt", "conteudo"}, {"b.txt", "outro"}});
    escreverArquivo(jogo / "a.txt", "conteudo");
    escreverArquivo(jogo / "b.txt", "outro");
    // A rewrite of the cache shows up as a new inode. A missing file reads as 0, so the first step
    // counts as a change.
    auto inode = [&] {
        struct stat st {};
        return ::stat((estado.dados / "patch_cache.json").c_str(), &st) == 0 ? st.st_ino : 0;
    };
    struct Passo {
        const char* nome;
        std::function<void()> antes;
        bool forcado;
        bool regrava;
    } passos[] = {
        {"primeira vez", [] {}, false, true},
        {"nada mudou", [] {}, false, false},
        {"forcado, nada mudou", [] {}, true, false},
        {"arquivo tocado", [&] { fs::last_write_time(jogo / "a.txt", fs::last_write_time(jogo / "a.txt") + 5s); }, false, true},
        {"arquivo baixado", [&] { escreverArquivo(jogo / "b.txt", "OUTRO"); }, false, true},
        {"de novo nada", [] {}, false, false},
    };
    for (const auto& p : passos) {
        p.antes();
        auto antes = inode();
        rodarPatch(a, p.forcado);
        EXPECT_EQ(fases().back(), "pronto") << p.nome;
        EXPECT_EQ(inode() != antes, p.regrava) << p.nome;
    }
    EXPECT_EQ(carregarCache(estado.dados).size(), 2u);
}

TEST_F(PatchTest, PlantedLinksEndInAFailureOrAFreshFileNeverAWriteOutside) {
    escreverArquivo(tmp / "fora/vitima", "do jogador");
    // A link planted at a.txt's temporary name and a link to a folder outside: a.txt must still
    // arrive as a fresh regular file, while sym/vitima fails with the generic message before any
    // request.
    fs::create_symlink("../fora/vitima", jogo / "a.txt.baixando");
    fs::create_symlink("../fora", jogo / "sym");
    publicar({{"a.txt", "bom"}, {"sym/vitima", "mau"}});
    rodarPatch(a, false);
    auto ev = eventos();
    EXPECT_EQ(ev.back().Fase, "erro");
    EXPECT_EQ(ev.back().Erro, "Falha ao baixar sym/vitima. Tente de novo.");
    EXPECT_EQ(lerArquivo(jogo / "a.txt"), "bom");
    EXPECT_FALSE(fs::is_symlink(jogo / "a.txt"));
    EXPECT_EQ(lerArquivo(tmp / "fora/vitima"), "do jogador");
    EXPECT_TRUE(area.pedidosDe("sym").empty());
}

TEST_F(PatchTest, NetworkFailuresAreTriedThreeTimesTwoSecondsApart) {
    publicar({{"a.txt", "bom"}, {"b.txt", "falha"}});
    // b.txt answers 500: there are three requests with a recorded 2 s wait for each, and then the
    // run ends in "erro".
    area.publicar("b.txt", "", AreaPatch::Modo::status, 500);
    rodarPatch(a, false);
    auto ev = eventos();
    EXPECT_EQ(ev.back().Fase, "erro");
    EXPECT_EQ(ev.back().Erro, "Falha ao baixar b.txt. Tente de novo.");
    EXPECT_EQ(area.pedidosDe("b.txt").size(), 3u);
    EXPECT_EQ(relogio.sonos, (std::vector<std::chrono::milliseconds>{2s, 2s, 2s}));
    // The file that did arrive stays, and so does its entry.
    EXPECT_EQ(lerArquivo(jogo / "a.txt"), "bom");
    EXPECT_EQ(carregarCache(estado.dados).count("a.txt"), 1u);
}

TEST_F(PatchTest, PermissionAndInUseErrorsAreNotRetried) {
    struct Caso {
        const char* nome;
        std::function<void(DiscoFalso&)> preparar;
        std::string mensagem;
    } casos[] = {
        {"sem permissao",
         [](DiscoFalso& d) {
             d.falharCriar = [](const fs::path& p) -> std::optional<Erro> {
                 return disco::errSemPermissao.comPrefixo("open " + p.string() + ": ");
             };
         },
         "Sem permissão para gravar na pasta do jogo. Instale fora de Arquivos de Programas."},
        {"em uso",
         [](DiscoFalso& d) {
             d.falharRenomear = [](const fs::path&) -> std::optional<Erro> { return Erro::simples("rename: busy"); };
         },
         "Feche o jogo para atualizar (sub/a.txt está em uso)."},
    };
    for (const auto& c : casos) {
        // Each case gets a fresh disk, clock, host, bridge and updater that share estado and
        // a.cliente, so one case's failures cannot leak into the next.
        DiscoFalso d;
        c.preparar(d);
        RelogioFalso r;
        HostFalso h;
        ponte::Ponte p{h};
        Atualizador at{estado, p, sistema, d, processos, r, a.cliente};
        area.pedidos.clear();
        publicar({{"sub/a.txt", "abc"}});
        rodarPatch(at, false);
        h.drenar();
        ASSERT_FALSE(h.scripts.empty()) << c.nome;
        progresso ultimo;
        // 15 is the length of "progressoPatch("; taking size-16 characters also drops the closing
        // parenthesis.
        ASSERT_TRUE(json::ler(h.scripts.back().substr(15, h.scripts.back().size() - 16), ultimo));
        EXPECT_EQ(ultimo.Fase, "erro") << c.nome;
        EXPECT_EQ(ultimo.Erro, c.mensagem) << c.nome;
        // No waits were recorded and at most one request was made: these errors fail at once
        // instead of retrying, and they leave no temporary file behind.
        EXPECT_TRUE(r.sonos.empty()) << c.nome;
        EXPECT_LE(area.pedidosDe("sub/a.txt").size(), 1u) << c.nome;
        EXPECT_FALSE(fs::exists(jogo / "sub/a.txt.baixando")) << c.nome;
    }
}

TEST_F(PatchTest, ExplicarErroRecognisesWrappedErrors) {
    // Errors are recognised through a prefix added by comPrefixo; a plain error whose text merely
    // says "arquivo em uso" gets the generic message.
    EXPECT_EQ(explicarErro(errArquivoEmUso.comPrefixo("x: "), "system/x.dll"),
              "Feche o jogo para atualizar (system/x.dll está em uso).");
    EXPECT_EQ(explicarErro(disco::errSemPermissao.comPrefixo("open /a: "), "a"),
              "Sem permissão para gravar na pasta do jogo. Instale fora de Arquivos de Programas.");
    EXPECT_EQ(explicarErro(Erro::simples("arquivo em uso"), "a/b"), "Falha ao baixar a/b. Tente de novo.");
}

TEST_F(PatchTest, AFailedLauncherUpdateIsReportedThenTheRunGoesOn) {
    area.publicar("QuorvintelLauncher", "novo launcher");
    // tamanho 13 is the length of "novo launcher", but the digest "00" cannot match, so the
    // launcher arrives "corrompido".
    publicar({{"a.txt", "a"}}, R"("launcher":{"caminho":"QuorvintelLauncher","tamanho":13,"sha256":"00"},)");
    area.manifest.replace(area.manifest.find(versaoEntreAspas), versaoEntreAspas.size(), "\"0.6.0\"");
    rodarPatch(a, false);
    auto ev = eventos();
    ASSERT_GE(ev.size(), 3u);
    // After the version is raised to 0.6.0 the run announces "launcher", reports the error, waits
    // one 4 s pause and then patches the game as usual; the executable stays as it was and nothing
    // is started.
    EXPECT_EQ(ev[0].Fase, "launcher");
    EXPECT_EQ(ev[0].Versao, "0.6.0");
    EXPECT_EQ(ev[1].Fase, "erro");
    EXPECT_EQ(ev[1].Erro, "Não consegui atualizar o launcher: o arquivo chegou corrompido");
    EXPECT_EQ(ev[2].Fase, "verificando");
    EXPECT_EQ(ev.back().Fase, "pronto");
    EXPECT_EQ(relogio.sonos, (std::vector<std::chrono::milliseconds>{4s}));
    EXPECT_EQ(lerArquivo(sistema.exe), "launcher velho");
    EXPECT_TRUE(processos.inicios.empty());
}

TEST_F(PatchTest, ASuccessfulLauncherUpdateEndsTheRunSilently) {
    std::string novo = "novo launcher";
    area.publicar("QuorvintelLauncher", novo);
    publicar({{"a.txt", "a"}}, R"("launcher":{"caminho":"QuorvintelLauncher","tamanho":13,"sha256":")" +
                                   sha256De(novo) + R"(","assinatura":")" + chaves.assinar(novo) + R"("},)");
    // 0.5.10 is offered as the launcher's version; with a matching digest and a valid signature
    // the run shows only "launcher", ends the host, starts one process and replaces the
    // executable.
    area.manifest.replace(area.manifest.find(versaoEntreAspas), versaoEntreAspas.size(), "\"0.5.10\"");
    rodarPatch(a, false);
    EXPECT_EQ(fases(), (std::vector<std::string>{"launcher"}));
    EXPECT_TRUE(host.terminado);
    ASSERT_EQ(processos.inicios.size(), 1u);
    EXPECT_EQ(lerArquivo(sistema.exe), novo);
}

// Three launchers must each be refused: one with a null signature, one signed with another key and
// one whose signature covers other bytes. The game patch still runs, no ".novo" file stays next to
// the executable, and the host keeps running.
TEST_F(PatchTest, AnUnsignedOrForgedLauncherIsRefusedAndTheGamePatchGoesOn) {
    const std::string novo = "novo launcher";
    Chaves outras;
    struct Caso {
        const char* nome;
        std::string assinatura;  // the manifest member, written as is
        std::string erro;
    } casos[] = {
        {"sem assinatura", "null", "Não consegui atualizar o launcher: o launcher novo não veio assinado"},
        {"outra chave", "\"" + outras.assinar(novo) + "\"",
         "Não consegui atualizar o launcher: a assinatura do launcher novo não confere"},
        {"outros bytes", "\"" + chaves.assinar(novo + "!") + "\"",
         "Não consegui atualizar o launcher: a assinatura do launcher novo não confere"},
    };
    for (const auto& c : casos) {
        host.scripts.clear();
        relogio.sonos.clear();
        // a.txt is deleted each time so every case has to download it again, proving the game
        // patch went on.
        fs::remove(jogo / "a.txt");
        area.publicar("QuorvintelLauncher", novo);
        publicar({{"a.txt", "a"}}, R"("launcher":{"caminho":"QuorvintelLauncher","tamanho":13,"sha256":")" +
                                       sha256De(novo) + R"(","assinatura":)" + c.assinatura + "},");
        area.manifest.replace(area.manifest.find(versaoEntreAspas), versaoEntreAspas.size(), "\"0.6.0\"");
        rodarPatch(a, false);
        auto ev = eventos();
        ASSERT_GE(ev.size(), 3u) << c.nome;
        EXPECT_EQ(ev[0].Fase, "launcher") << c.nome;
        EXPECT_EQ(ev[1].Fase, "erro") << c.nome;
        EXPECT_EQ(ev[1].Erro, c.erro) << c.nome;
        EXPECT_EQ(ev.back().Fase, "pronto") << c.nome;
        EXPECT_EQ(lerArquivo(jogo / "a.txt"), "a") << c.nome;
        EXPECT_EQ(lerArquivo(sistema.exe), "launcher velho") << c.nome;
        auto novoTemp = sistema.exe;
        novoTemp += ".novo";
        EXPECT_FALSE(fs::exists(novoTemp)) << c.nome;
        EXPECT_TRUE(processos.inicios.empty()) << c.nome;
        EXPECT_FALSE(host.terminado) << c.nome;
    }
}

TEST_F(PatchTest, ASameOrOlderLauncherIsNeverFetched) {
    area.publicar("QuorvintelLauncher", "x");
    // launcher_versao equals the build's version, so the launcher is never requested and the run
    // shows only "pronto".
    publicar({}, R"("launcher":{"caminho":"QuorvintelLauncher","tamanho":1,"sha256":"00"},)");
    rodarPatch(a, false);
    EXPECT_EQ(fases(), (std::vector<std::string>{"pronto"}));
    EXPECT_TRUE(area.pedidosDe("Quorvintel").empty());
}

TEST_F(PatchTest, OnlyOneRunAtATimeAndTheFlagAlwaysDropsBack) {
    publicar({{"a.txt", "a"}});
    Tarefas tarefas;
    a.iniciarTarefa = iniciarEm(tarefas);

    // With the flag already set, iniciarPatch starts nothing: after 50 ms there are no pending
    // scripts and no manifest request.
    estado.patchRodando = 1;  // a run is under way
    iniciarPatch(a, false);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(host.pendentes(), 0u);
    EXPECT_TRUE(area.valoresT.empty());

    estado.patchRodando = 0;
    iniciarPatch(a, false);
    // Each wait polls the flag for up to 5 s; it must drop back to 0 after a full run and also
    // after a run ending in "semrede".
    for (int i = 0; i < 500 && estado.patchRodando.load(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(estado.patchRodando.load(), 0);
    EXPECT_EQ(fases().back(), "pronto");

    area.statusManifest = 500;  // a run that ends early resets it too
    iniciarPatch(a, false);
    for (int i = 0; i < 500 && estado.patchRodando.load(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(estado.patchRodando.load(), 0);
    EXPECT_EQ(fases().back(), "semrede");
}

}  // namespace
