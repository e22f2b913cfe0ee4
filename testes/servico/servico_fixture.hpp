/*
 * Starts a real ServidorServico for each test on a loopback port the system picks, with its data
 * in a temporary folder named by process id and test name and a clock read from agora, which
 * avancar moves. Subclasses override configurar to change the configuration before the server is
 * built. get and post wrap an httplib client and return a Resposta with status, body and parsed
 * JSON. entrar logs in through the launcher API and returns the key that get and post send as
 * X-Chave.
 */
#pragma once
// A real service object on a loopback port with a real database in a
// temporary folder and a clock the test moves by hand.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "comum/json_valor.hpp"
#include "servico/servidor.hpp"

namespace fs = std::filesystem;

// A failed request leaves status 0 and an empty body.
struct Resposta {
    int status = 0;
    std::string corpo;
    json::Valor json;
    // A missing member, or a body that is no JSON object, yields a static null Valor, so r["ok"]
    // can be compared without checks.
    const json::Valor& operator[](const char* membro) const {
        static const json::Valor nulo;
        const json::Valor* m = json.ehObjeto() ? json.membro(membro) : nullptr;
        return m ? *m : nulo;
    }
};

class ServicoTeste : public ::testing::Test {
protected:
    fs::path raiz;
    std::atomic<int64_t> agora{1'700'000'000'000};
    std::unique_ptr<ServidorServico> servidor;
    std::thread fio;
    int porta = 0;

    // Runs after the defaults are set and before the server is built, so its values win.
    virtual void configurar(ConfigServidor&) {}

    void SetUp() override {
        raiz = fs::temp_directory_path() /
               ("servico-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same process id and test name left behind.
        fs::remove_all(raiz);
        ConfigServidor c;
        c.dados = raiz / "dados";
        c.relogio = [this] { return agora.load(); };
        c.contas.iteracoes = 1000;  // the production count would make every login cost a quarter second
        configurar(c);
        auto s = ServidorServico::criar(std::move(c));
        ASSERT_TRUE(s.ok()) << s.erro().texto();
        servidor = std::move(*s);
        // Port 0 lets the system choose a free port; escutar returns the one chosen.
        auto p = servidor->escutar("127.0.0.1", 0);
        ASSERT_TRUE(p.ok()) << p.erro().texto();
        porta = *p;
        fio = std::thread([this] { servidor->rodar(); });
        // Waits up to 500 × 2 ms = 1 s for the serving thread to report it is running.
        for (int i = 0; i < 500 && !servidor->rodando(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(servidor->rodando());
    }

    // The server is stopped and its thread joined before the object is destroyed, since the thread
    // uses it until rodar returns; the folder goes last.
    void TearDown() override {
        if (servidor) servidor->parar();
        if (fio.joinable()) fio.join();
        servidor.reset();
        fs::remove_all(raiz);
    }

    void avancar(int64_t ms) { agora += ms; }

    httplib::Client cliente() {
        httplib::Client c("127.0.0.1", porta);
        c.set_url_encode(false);  // targets go out exactly as the test writes them
        return c;
    }

    static Resposta resposta(const httplib::Result& r) {
        Resposta x;
        if (!r) return x;
        x.status = r->status;
        x.corpo = r->body;
        if (auto v = json::analisar(r->body)) x.json = *v;
        return x;
    }

    Resposta get(const std::string& alvo, const std::string& chave = "") {
        httplib::Headers h;
        if (!chave.empty()) h.emplace("X-Chave", chave);
        return resposta(cliente().Get(alvo, h));
    }

    Resposta post(const std::string& alvo, const std::string& corpo, const std::string& chave = "") {
        httplib::Headers h;
        if (!chave.empty()) h.emplace("X-Chave", chave);
        return resposta(cliente().Post(alvo, h, corpo, "application/x-www-form-urlencoded"));
    }

    void criarConta(const std::string& nome, const std::string& senha) {
        auto s = servidor->contas().criar(nome, senha);
        ASSERT_TRUE(s.ok()) << s.erro().texto();
    }

    std::string entrar(const std::string& nome, const std::string& senha) {
        // Name and password go into the form unescaped, so callers pass values without '&' or '='.
        auto r = post("/launcher_api.php?acao=login", "login=" + nome + "&senha=" + senha);
        EXPECT_EQ(r.status, 200) << r.corpo;
        // Gives an empty key when the reply has no text member chave.
        return r["chave"].ehTexto() ? r["chave"].texto() : "";
    }
};

// Gives -1 for anything that is not a number.
inline int64_t inteiro(const json::Valor& v) { return v.ehNumero() ? int64_t(v.numero().valor) : -1; }
