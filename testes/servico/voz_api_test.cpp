// The voice API over loopback: rooms, members, presence, signals and their access rules.
#include "servico_fixture.hpp"

namespace {

// Builds four accounts, each with one level-10 character, puts Arqueira and Bardo in one party and
// Cavaleiro in another, then logs all four in so each string holds the session key the API calls
// send.
class VozApi : public ServicoTeste {
protected:
    // Ana and Bia share a party; Caio is in another party; Duda is in none.
    std::string ana, bia, caio, duda;
    // Character ids as returned by criarPersonagem; tests compare them with the "eu", "id" and
    // "de" fields of responses. Duda's id is never kept because no test addresses her.
    int64_t idAna = 0, idBia = 0, idCaio = 0;

    void SetUp() override {
        ServicoTeste::SetUp();
        auto& jogo = servidor->jogo();
        // Each password is the account name followed by "1234", which the entrar calls below rely
        // on.
        for (const char* nome : {"ana", "bia", "caio", "duda"}) criarConta(nome, std::string(nome) + "1234");
        idAna = *jogo.criarPersonagem(*servidor->contas().idDe("ana"), "Arqueira", 10);
        idBia = *jogo.criarPersonagem(*servidor->contas().idDe("bia"), "Bardo", 10);
        idCaio = *jogo.criarPersonagem(*servidor->contas().idDe("caio"), "Cavaleiro", 10);
        ASSERT_TRUE(jogo.criarPersonagem(*servidor->contas().idDe("duda"), "Druida", 10).ok());
        // Arqueira joins before Bardo; the member list test expects exactly this order.
        ASSERT_TRUE(jogo.entrarGrupo("Destemidos", "Arqueira").ok());
        ASSERT_TRUE(jogo.entrarGrupo("Destemidos", "Bardo").ok());
        ASSERT_TRUE(jogo.entrarGrupo("Outros", "Cavaleiro").ok());
        ana = entrar("ana", "ana1234");
        bia = entrar("bia", "bia1234");
        caio = entrar("caio", "caio1234");
        duda = entrar("duda", "duda1234");
    }

    // Polls the room; desde is the highest signal id already seen, so 0 asks for every pending
    // signal addressed to the caller.
    Resposta estado(const std::string& chave, int64_t desde = 0) {
        return post("/voz_api.php?acao=estado", "desde=" + std::to_string(desde), chave);
    }
    // Fields are joined unencoded, so the caller must pass dados already URL-encoded.
    Resposta sinal(const std::string& chave, int64_t para, const std::string& tipo, const std::string& dados = "") {
        return post("/voz_api.php?acao=sinal",
                    "dados=" + dados + "&para=" + std::to_string(para) + "&tipo=" + tipo, chave);
    }
    // Ids of the "sinais" array in response order; an error body without that list gives an empty
    // vector rather than failing.
    static std::vector<int64_t> idsDosSinais(const Resposta& r) {
        std::vector<int64_t> ids;
        if (r["sinais"].ehLista())
            for (const auto& s : r["sinais"].lista()) ids.push_back(inteiro(*s.membro("id")));
        return ids;
    }
    // Reads na_voz for one member; an id absent from the list records a test failure and returns
    // false, so a missing member cannot pass as merely out of voice.
    static bool naVoz(const Resposta& r, int64_t id) {
        for (const auto& m : r["membros"].lista())
            if (inteiro(*m.membro("id")) == id) return m.membro("na_voz")->booleano();
        ADD_FAILURE() << "member " << id << " missing";
        return false;
    }
};

// Duda is in no party, so the whole body is the fixed empty form: null room, eu 0, empty lists.
TEST_F(VozApi, OutsideAPartyTheRoomIsNull) {
    auto r = estado(duda);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.corpo, R"({"ok":true,"sala":null,"eu":0,"membros":[],"sinais":[]})");
}

// The body is compared byte for byte, so both field order and member order are part of what the
// launcher receives. Bia's own poll marks her in voice, while Ana, who has not polled, is not.
TEST_F(VozApi, InAPartyTheRoomListsEveryMemberInJoiningOrder) {
    auto r = estado(bia);
    ASSERT_EQ(r.status, 200);
    ASSERT_TRUE(r["sala"].ehNumero());
    EXPECT_EQ(inteiro(r["eu"]), idBia);
    const std::string sala = std::to_string(inteiro(r["sala"]));
    EXPECT_EQ(r.corpo, R"({"ok":true,"sala":)" + sala + R"(,"eu":)" + std::to_string(idBia) + R"(,"membros":[)" +
                           R"({"id":)" + std::to_string(idAna) + R"(,"nome":"Arqueira","na_voz":false,"eu":false},)" +
                           R"({"id":)" + std::to_string(idBia) + R"(,"nome":"Bardo","na_voz":true,"eu":true}],)" +
                           R"("sinais":[]})");
    // The room value comes from the party: Ana gets the same number as Bia, and Caio's other party
    // gets a different one.
    EXPECT_EQ(estado(ana)["sala"], r["sala"]) << "one room is always the same value";
    EXPECT_NE(estado(caio)["sala"], r["sala"]);
}

// A poll marks the caller in voice and lapses once 15001 ms pass without another. After sair,
// polls 7.5 s apart keep Ana out; the poll 1.5 s after the previous one brings her back.
TEST_F(VozApi, PresenceFollowsPollsAndLeaving) {
    estado(ana);
    EXPECT_TRUE(naVoz(estado(bia), idAna));
    avancar(15'001);
    EXPECT_FALSE(naVoz(estado(bia), idAna)) << "a launcher that stopped polling has gone";

    estado(ana);
    ASSERT_EQ(post("/voz_api.php?acao=sair", "", ana).corpo, R"({"ok":true})");
    EXPECT_FALSE(naVoz(estado(bia), idAna));
    // Out of voice the page still polls now and then; that does not bring it back.
    for (int i = 0; i < 3; ++i) {
        avancar(7'500);
        estado(ana);
        EXPECT_FALSE(naVoz(estado(bia), idAna));
    }
    // Back in the room, it polls every 1.5 s.
    avancar(1'500);
    estado(ana);
    EXPECT_TRUE(naVoz(estado(bia), idAna));
}

// Ids grow across all senders, delivery is per addressee and only for ids above desde, and reading
// does not consume. Timing: s1 is sent at 0 and s2, s3 at 1000. At 60000 s1 is exactly 60000 ms
// old and gone while s2 (59000 ms) stays; at 61000 s2 is gone too.
TEST_F(VozApi, SignalsReachTheAddresseeOldestFirstUntilTheyExpire) {
    // dados is URL-encoded JSON; the poll below returns it decoded, as a JSON string value.
    auto s1 = sinal(ana, idBia, "offer", "%7B%22type%22%3A%22offer%22%7D");
    ASSERT_EQ(s1.status, 200) << s1.corpo;
    avancar(1'000);
    auto s2 = sinal(ana, idBia, "bye");
    auto s3 = sinal(bia, idAna, "answer", "x");
    ASSERT_EQ(s2.status, 200);
    const int64_t id1 = inteiro(s1["id"]), id2 = inteiro(s2["id"]), id3 = inteiro(s3["id"]);
    EXPECT_LT(id1, id2);
    EXPECT_LT(id2, id3);

    auto r = estado(bia);
    EXPECT_EQ(idsDosSinais(r), (std::vector<int64_t>{id1, id2}));
    EXPECT_EQ(r["sinais"].lista()[0], json::analisar(R"({"id":)" + std::to_string(id1) + R"(,"de":)" +
                                                      std::to_string(idAna) +
                                                      R"(,"tipo":"offer","dados":"{\"type\":\"offer\"}"})")
                                          .valor());
    EXPECT_EQ(idsDosSinais(estado(bia)), (std::vector<int64_t>{id1, id2})) << "asking again gives them again";
    // desde=id1 leaves id1 out, so the filter is strictly greater than desde.
    EXPECT_EQ(idsDosSinais(estado(bia, id1)), (std::vector<int64_t>{id2}));
    EXPECT_EQ(idsDosSinais(estado(bia, id2)), (std::vector<int64_t>{}));
    EXPECT_EQ(idsDosSinais(estado(ana)), (std::vector<int64_t>{id3}));

    avancar(59'000);
    EXPECT_EQ(idsDosSinais(estado(bia)), (std::vector<int64_t>{id2})) << "the first one is a minute old";
    avancar(1'000);
    EXPECT_EQ(idsDosSinais(estado(bia)), (std::vector<int64_t>{}));
    auto depois = sinal(ana, idBia, "offer", "y");
    // Purging expired signals does not reset the counter, so a new signal never reuses an old id.
    EXPECT_GT(inteiro(depois["id"]), id3) << "ids keep growing after old signals are purged";
}

// Every refused pair answers 403 with ok false, and none of them leaves a signal queued for Ana or
// Caio. 9999 is taken to match no character the fixture created.
TEST_F(VozApi, SignalsOnlyBetweenMembersOfTheSameRoom) {
    struct Caso { const char* nome; std::string* chave; int64_t* para; int status; };
    int64_t idDesconhecido = 9999;
    for (const Caso& c : {Caso{"to a member of another party", &ana, &idCaio, 403},
                          Caso{"from another party", &caio, &idAna, 403},
                          Caso{"to oneself", &ana, &idAna, 403},
                          Caso{"to no character", &ana, &idDesconhecido, 403},
                          Caso{"from outside any party", &duda, &idAna, 403}}) {
        auto r = sinal(*c.chave, *c.para, "offer", "x");
        EXPECT_EQ(r.status, c.status) << c.nome;
        EXPECT_EQ(r["ok"], json::Valor(false)) << c.nome;
    }
    EXPECT_EQ(idsDosSinais(estado(ana)), (std::vector<int64_t>{}));
    EXPECT_EQ(idsDosSinais(estado(caio)), (std::vector<int64_t>{}));
}

// Leaving the party makes the room null and forbids signals to the leaver; the offer queued before
// that is not delivered after rejoining the same party.
TEST_F(VozApi, LeavingThePartyEndsTheRoomAndDropsWaitingSignals) {
    ASSERT_EQ(sinal(ana, idBia, "offer", "x").status, 200);
    ASSERT_TRUE(servidor->jogo().sairGrupo("Bardo").ok());
    EXPECT_TRUE(estado(bia)["sala"].nulo());
    EXPECT_EQ(sinal(ana, idBia, "offer", "x").status, 403);
    ASSERT_TRUE(servidor->jogo().entrarGrupo("Destemidos", "Bardo").ok());
    EXPECT_EQ(idsDosSinais(estado(bia)), (std::vector<int64_t>{})) << "nothing from before the rejoin";
}

// Every malformed request answers ok false with a text msg. A missing or unknown 64-character key
// gives 401, bad or duplicated fields give 400, oversized dados gives 413, and GET on the action
// gives 405. desde is required even though the helper defaults it to 0.
TEST_F(VozApi, RefusesWhatTheLauncherNeverSends) {
    struct Caso { const char* nome; std::string alvo; std::string corpo; std::string chave; int status; };
    const std::string p = std::to_string(idBia);
    for (const Caso& c : {
             Caso{"no key", "/voz_api.php?acao=estado", "desde=0", "", 401},
             Caso{"unknown key", "/voz_api.php?acao=estado", "desde=0", std::string(64, 'b'), 401},
             Caso{"missing desde", "/voz_api.php?acao=estado", "", ana, 400},
             Caso{"negative desde", "/voz_api.php?acao=estado", "desde=-1", ana, 400},
             Caso{"non-numeric desde", "/voz_api.php?acao=estado", "desde=abc", ana, 400},
             Caso{"non-numeric para", "/voz_api.php?acao=sinal", "dados=&para=x&tipo=bye", ana, 400},
             Caso{"missing tipo", "/voz_api.php?acao=sinal", "dados=&para=" + p, ana, 400},
             Caso{"unknown tipo", "/voz_api.php?acao=sinal", "dados=&para=" + p + "&tipo=hack", ana, 400},
             Caso{"huge dados", "/voz_api.php?acao=sinal", "dados=" + std::string(70'000, 'a') + "&para=" + p + "&tipo=offer",
                  ana, 413},
             Caso{"unknown action", "/voz_api.php?acao=tudo", "", ana, 400},
             Caso{"no action", "/voz_api.php", "", ana, 400},
             Caso{"broken escape", "/voz_api.php?acao=estado", "desde=%zz", ana, 400},
             Caso{"field twice", "/voz_api.php?acao=estado", "desde=1&desde=2", ana, 400},
         }) {
        auto r = post(c.alvo, c.corpo, c.chave);
        EXPECT_EQ(r.status, c.status) << c.nome << ": " << r.corpo;
        EXPECT_EQ(r["ok"], json::Valor(false)) << c.nome;
        EXPECT_TRUE(r["msg"].ehTexto()) << c.nome;
    }
    EXPECT_EQ(get("/voz_api.php?acao=estado", ana).status, 405);
}

// Logging out through the launcher API revokes the key, and the voice API then refuses it with 401
// for both actions.
TEST_F(VozApi, ARevokedKeyCannotSignal) {
    ASSERT_EQ(post("/launcher_api.php?acao=sair", "", ana).status, 200);
    EXPECT_EQ(sinal(ana, idBia, "offer", "x").status, 401);
    EXPECT_EQ(estado(ana).status, 401);
}

// Lowers the per-member limit on pending signals to 3 through the fixture's configuration hook;
// every VozApi test setup still runs.
class VozApiLimite : public VozApi {
    void configurar(ConfigServidor& c) override { c.voz.pendentesPorMembro = 3; }
};

// The fourth offer from Ana is refused with 429, but Bia's answer goes through. After 60000 ms
// Ana's first three signals are past their minute and no longer count, so she can send again.
TEST_F(VozApiLimite, OneMemberCannotFloodTheRelay) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(sinal(ana, idBia, "offer", "x").status, 200);
    EXPECT_EQ(sinal(ana, idBia, "offer", "x").status, 429);
    EXPECT_EQ(sinal(bia, idAna, "answer", "x").status, 200) << "others are not held back";
    avancar(60'000);
    EXPECT_EQ(sinal(ana, idBia, "offer", "x").status, 200) << "expired signals no longer count";
}

}  // namespace
