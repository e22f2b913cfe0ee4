// The launcher API over loopback: login and its throttle, keys, notices and farm rows.
#include <atomic>
#include <thread>
#include <vector>

#include "servico_fixture.hpp"

namespace {

// Two accounts, "Demo" stored capitalised and "outra", with their ids.
class LauncherApi : public ServicoTeste {
protected:
    std::string chaveDemo, chaveOutra;
    int64_t contaDemo = 0, contaOutra = 0;

    void SetUp() override {
        ServicoTeste::SetUp();
        criarConta("Demo", "demo123");
        criarConta("outra", "outra123");
        // "demo" finds the account created as "Demo", so lookup by name ignores case.
        contaDemo = *servidor->contas().idDe("demo");
        contaOutra = *servidor->contas().idDe("outra");
    }
};

// The body has a fixed member order; conta gives the stored spelling "Demo" though "demo" was
// typed, and chave is 64 lowercase hex characters.
TEST_F(LauncherApi, LoginAcceptedGivesTheStoredNameAndAFreshKey) {
    auto r = post("/launcher_api.php?acao=login", "login=demo&senha=demo123");
    EXPECT_EQ(r.status, 200);
    ASSERT_TRUE(r["chave"].ehTexto());
    const std::string chave = r["chave"].texto();
    EXPECT_EQ(chave.size(), 64u);
    EXPECT_EQ(chave.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(r.corpo, R"({"ok":true,"msg":"","conta":"Demo","chave":")" + chave + R"("})");
    EXPECT_NE(entrar("demo", "demo123"), chave) << "every login hands out a new key";
}

// A wrong password, an unknown account and another account's password all get the identical 401
// body, so the answer does not tell which part was wrong.
TEST_F(LauncherApi, RefusedLoginsShareOneAnswer) {
    struct Caso { const char* nome; std::string corpo; };
    for (const Caso& c : {Caso{"wrong password", "login=demo&senha=errada1"},
                          Caso{"unknown account", "login=ninguem&senha=demo123"},
                          Caso{"password of another account", "login=demo&senha=outra123"}}) {
        auto r = post("/launcher_api.php?acao=login", c.corpo);
        EXPECT_EQ(r.status, 401) << c.nome;
        EXPECT_EQ(r.corpo, R"({"ok":false,"msg":"Conta ou senha incorreta.","conta":"","chave":""})") << c.nome;
    }
}

// The password holds &, =, +, a space and %; sent percent-encoded with + for the space, it must
// decode back to exactly what was stored.
TEST_F(LauncherApi, PasswordWithFormSpecialCharactersArrivesIntact) {
    criarConta("simbolos", "a&b=c+d e%");
    auto r = post("/launcher_api.php?acao=login", "login=simbolos&senha=a%26b%3Dc%2Bd+e%25");
    EXPECT_EQ(r.status, 200) << r.corpo;
    EXPECT_EQ(r["ok"], json::Valor(true));
}

// The database and WAL files are read as raw bytes; neither the session key nor the password may
// appear in them.
TEST_F(LauncherApi, SecretsAreNeverStoredInClear) {
    const std::string chave = entrar("demo", "demo123");
    std::string banco;
    // A missing WAL opens nothing and adds no bytes.
    for (const char* nome : {"servico.db", "servico.db-wal"}) {
        std::ifstream f(raiz / "dados" / nome, std::ios::binary);
        banco += std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(banco.empty());
    EXPECT_EQ(banco.find(chave), std::string::npos);
    EXPECT_EQ(banco.find("demo123"), std::string::npos);
}

// Five failures lock; after 60,000 ms a wrong guess gets 401 again, and that sixth failure locks
// for 120 s, still locked at 119 s and open at 120 s. "DEMO" shares demo's count.
TEST_F(LauncherApi, RepeatedFailuresLockTheAccountForAGrowingWhile) {
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(post("/launcher_api.php?acao=login", "login=demo&senha=errada" + std::to_string(i)).status, 401);
    // Locked: even the right password is refused without being checked.
    auto r = post("/launcher_api.php?acao=login", "login=DEMO&senha=demo123");
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r["ok"], json::Valor(false));
    EXPECT_EQ(r["msg"], json::Valor("Muitas tentativas erradas. Espere alguns minutos e tente de novo."));
    // Another account is not affected.
    EXPECT_FALSE(entrar("outra", "outra123").empty());

    avancar(60'000);
    EXPECT_EQ(post("/launcher_api.php?acao=login", "login=demo&senha=errada").status, 401);
    avancar(119'000);
    EXPECT_EQ(post("/launcher_api.php?acao=login", "login=demo&senha=demo123").status, 429)
        << "the sixth failure locks for twice as long";
    avancar(1'000);
    EXPECT_FALSE(entrar("demo", "demo123").empty());
    // Success wipes the count: four new failures do not lock.
    for (int i = 0; i < 4; ++i) post("/launcher_api.php?acao=login", "login=demo&senha=errada");
    // Five failures locked at the start, so four followed by the right password show the count was
    // reset.
    EXPECT_FALSE(entrar("demo", "demo123").empty());
}

// Twenty concurrent wrong guesses: exactly five get checked and answered 401, the other fifteen
// get 429 or 503, so the count holds under parallel requests.
TEST_F(LauncherApi, ParallelGuessesCannotOutrunTheLock) {
    std::vector<std::thread> fios;
    std::atomic<int> recusados{0}, bloqueados{0};
    for (int i = 0; i < 20; ++i) {
        // i is copied per thread; the counters shared by reference are atomic.
        fios.emplace_back([&, i] {
            int s = post("/launcher_api.php?acao=login", "login=demo&senha=chute" + std::to_string(i)).status;
            if (s == 401) ++recusados;
            // Locked, or turned away because the hashing pool was full.
            if (s == 429 || s == 503) ++bloqueados;
        });
    }
    for (auto& f : fios) f.join();
    EXPECT_EQ(recusados, 5) << "only five guesses are ever checked";
    EXPECT_EQ(bloqueados, 15);
}

TEST_F(LauncherApi, NoticesAndFarmRowsFollowTheKey) {
    auto& jogo = servidor->jogo();
    ASSERT_TRUE(jogo.publicarAviso("EVENTO", "XP em dobro", std::nullopt).ok());
    ASSERT_TRUE(jogo.publicarAviso("PESSOAL", "so para demo", contaDemo).ok());
    ASSERT_TRUE(jogo.publicarAviso("OUTRA", "so para outra", contaOutra).ok());
    ASSERT_TRUE(jogo.publicarAviso("MANUT", "<manutenção> & cia", std::nullopt).ok());
    ASSERT_TRUE(jogo.criarPersonagem(contaDemo, "Arqueira", 87).ok());
    ASSERT_TRUE(jogo.criarPersonagem(contaOutra, "Paladino", 90).ok());
    // Judging by the JSON below, the fields are ativo, modo, relatorio, vivo, hp and mp.
    ASSERT_TRUE(jogo.mudarFarm("Arqueira", {true, "Caça", "", true, 86, 40}).ok());
    ASSERT_TRUE(jogo.mudarFarm("Paladino", {false, "", "Morreu", false, 0, 0}).ok());

    const std::string chave = entrar("demo", "demo123");
    auto r = get("/launcher_api.php?acao=avisos", chave);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.corpo,
              R"({"ok":true,"conta":"Demo","avisos":[)"
              R"({"id":4,"tag":"MANUT","texto":"\u003cmanutenção\u003e \u0026 cia","pessoal":false},)"
              R"({"id":2,"tag":"PESSOAL","texto":"so para demo","pessoal":true},)"
              R"({"id":1,"tag":"EVENTO","texto":"XP em dobro","pessoal":false}],)"
              R"("farm":[{"id":1,"personagem":"Arqueira","nivel":87,"ativo":true,"modo":"Caça","relatorio":"",)"
              R"("vivo":true,"hp":86,"mp":40}],"chave_invalida":false})");

    // Without a key only public notices show, conta is null, farm is empty, and chave_invalida
    // stays false because no key was sent.
    auto semChave = get("/launcher_api.php?acao=avisos");
    EXPECT_EQ(semChave.corpo,
              R"({"ok":true,"conta":null,"avisos":[)"
              R"({"id":4,"tag":"MANUT","texto":"\u003cmanutenção\u003e \u0026 cia","pessoal":false},)"
              R"({"id":1,"tag":"EVENTO","texto":"XP em dobro","pessoal":false}],"farm":[],"chave_invalida":false})");

    auto daOutra = get("/launcher_api.php?acao=avisos", entrar("outra", "outra123"));
    EXPECT_EQ(daOutra["conta"], json::Valor("outra"));
    EXPECT_EQ(daOutra.corpo.find("so para demo"), std::string::npos);
    EXPECT_EQ(daOutra.corpo.find("Arqueira"), std::string::npos);
    EXPECT_NE(daOutra.corpo.find("Paladino"), std::string::npos);
}

// Two logins give two keys; sair revokes only the one it carries, and using it afterwards still
// gets 200 and ok on avisos but chave_invalida true, while a second sair gets ok false.
TEST_F(LauncherApi, SairRevokesOnlyTheKeyItCarries) {
    const std::string chave = entrar("demo", "demo123");
    const std::string outraSessao = entrar("demo", "demo123");
    auto r = post("/launcher_api.php?acao=sair", "", chave);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.corpo, R"({"ok":true,"chave_invalida":false})");

    auto depois = get("/launcher_api.php?acao=avisos", chave);
    EXPECT_EQ(depois.status, 200);
    EXPECT_EQ(depois["ok"], json::Valor(true));
    EXPECT_EQ(depois["chave_invalida"], json::Valor(true));
    EXPECT_TRUE(depois["conta"].nulo());

    EXPECT_EQ(get("/launcher_api.php?acao=avisos", outraSessao)["chave_invalida"], json::Valor(false));
    EXPECT_EQ(post("/launcher_api.php?acao=sair", "", chave).corpo, R"({"ok":false,"chave_invalida":true})");
}

// A well-formed unknown key, a short one and 64 non-hex characters are all treated like a revoked
// key.
TEST_F(LauncherApi, UnknownOrMalformedKeysAreInvalid) {
    for (std::string chave : {std::string(64, 'a'), std::string("curta"), std::string(64, 'Z')}) {
        auto r = get("/launcher_api.php?acao=avisos", chave);
        EXPECT_EQ(r["chave_invalida"], json::Valor(true)) << chave;
        EXPECT_TRUE(r["conta"].nulo()) << chave;
    }
}

// trocarSenha ends existing keys and the old password at once.
TEST_F(LauncherApi, ChangingThePasswordEndsEverySession) {
    const std::string chave = entrar("demo", "demo123");
    ASSERT_TRUE(servidor->contas().trocarSenha("demo", "nova1234").ok());
    EXPECT_EQ(get("/launcher_api.php?acao=avisos", chave)["chave_invalida"], json::Valor(true));
    EXPECT_EQ(post("/launcher_api.php?acao=login", "login=demo&senha=demo123").status, 401);
    EXPECT_FALSE(entrar("demo", "nova1234").empty());
}

}  // namespace
