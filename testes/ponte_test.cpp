/*
 * Drives ponte::Ponte through HostFalso. HostFalso::chamar queues a call, drenar dispatches it,
 * and the call then settles as one Acerto carrying its id, an ok flag and a JSON text. The tests
 * cover how each return shape of a registered function becomes a success or an error, and the
 * checks on argument count and type. They also check that malformed messages are never settled,
 * and they compare the exact JavaScript texts that the pagina helpers build.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/chamadas_pagina.hpp"
#include "base/ponte.hpp"
#include "plataforma/teste/host_falso.hpp"

namespace {

struct PonteTeste : ::testing::Test {
    HostFalso host;
    ponte::Ponte p{host};

    // Enforces one rule for every call: nothing settles before drenar runs, exactly one settlement
    // follows, and it carries the id returned when the call was queued. Clearing acertos keeps
    // each call's checks apart.
    HostFalso::Acerto chamar(const std::string& nome, const std::string& args) {
        std::string id = host.chamar(nome, args);
        EXPECT_TRUE(host.acertos.empty()) << "settled before dispatch ran";
        host.drenar();
        EXPECT_EQ(host.acertos.size(), 1u);
        auto a = host.acertos.back();
        EXPECT_EQ(a.id, id);
        host.acertos.clear();
        return a;
    }
};

TEST_F(PonteTeste, FormasDoDesfecho) {
    EXPECT_TRUE(p.registrar("nada", [] {}));
    EXPECT_TRUE(p.registrar("status_ok", [] { return Status{}; }));
    EXPECT_TRUE(p.registrar("status_erro", [] { return Status(errSimples("Aguarde a atualização terminar.")); }));
    EXPECT_TRUE(p.registrar("valor", [](int64_t a, int64_t b) { return a + b; }));
    EXPECT_TRUE(p.registrar("valor_erro", []() -> Resultado<std::string> { return errSimples("falhou <feio>"); }));
    EXPECT_TRUE(p.registrar("valor_ok", []() -> Resultado<std::string> { return std::string("ok"); }));
    // A NaN cannot be written as JSON, so this result must come back as an error, not a number.
    EXPECT_TRUE(p.registrar("nao_finito", [] { return json::Valor(std::nan("")); }));

    struct Caso { const char* nome; const char* args; bool ok; const char* json; };
    const Caso casos[] = {
        {"nada", "[]", true, "null"},
        {"status_ok", "[]", true, "null"},
        {"status_erro", "[]", false, R"("Aguarde a atualização terminar.")"},
        {"valor", "[2,3]", true, "5"},
        {"valor_erro", "[]", false, R"("falhou \u003cfeio\u003e")"},
        {"valor_ok", "[]", true, R"("ok")"},
        {"valor", "[2]", false, R"("function arguments mismatch")"},
        {"valor", "[2,\"3\"]", false, R"("json: não é possível ler texto como inteiro")"},
        {"nao_finito", "[]", false, R"x("json: número não representável (NaN ou infinito)")x"},
    };
    for (const auto& c : casos) {
        auto a = chamar(c.nome, c.args);
        EXPECT_EQ(a.ok, c.ok) << c.nome << c.args;
        EXPECT_EQ(a.json, c.json) << c.nome << c.args;
    }
}

TEST_F(PonteTeste, AridadeErradaNaoChamaAFuncao) {
    int chamadas = 0;
    // Three arguments is a count mismatch, and a number in the last bool slot is a type mismatch;
    // in both cases the counter proves the body never ran.
    EXPECT_TRUE(p.registrar("quatro", [&](std::string, bool, bool, bool) { ++chamadas; }));
    auto a = chamar("quatro", R"(["x",true,false])");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(chamadas, 0);
    a = chamar("quatro", R"(["x",true,false,1])");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(chamadas, 0);
}

TEST_F(PonteTeste, MensagemIlegivelNuncaAcerta) {
    EXPECT_TRUE(p.registrar("nada", [] {}));
    // Unparseable JSON, and an object instead of an argument array, are dropped without any
    // settlement.
    host.chamar("nada", "[1,");
    host.chamar("nada", "{}");
    host.drenar();
    EXPECT_TRUE(host.acertos.empty());
}

TEST_F(PonteTeste, ObjetoSoDeTextos) {
    // A map argument takes a JSON object only when every value is text, so {"a":1} fails; two keys
    // give m.size() == 2.
    EXPECT_TRUE(p.registrar("voz", [](std::string, std::map<std::string, std::string> m) { return m.size(); }));
    EXPECT_EQ(chamar("voz", R"(["sinal",{"a":"1","b":"2"}])").json, "2");
    EXPECT_FALSE(chamar("voz", R"(["sinal",{"a":1}])").ok);
}

TEST(ChamadasPagina, TextosExatos) {
    json::Objeto o{{"t", "</script>"}};
    // Escaping < keeps "</script>" from closing a script tag when the call text is placed in the
    // page.
    EXPECT_EQ(pagina::mostrarStatus(o), R"(mostrarStatus({"t":"\u003c/script\u003e"}))");
    EXPECT_EQ(pagina::vozResposta("sin\"al", "{}"), R"(vozResposta("sin\"al",{}))");
    EXPECT_EQ(pagina::pttTecla(true), "pttTecla(true)");
    EXPECT_EQ(pagina::pttTecla(false), "pttTecla(false)");
    // The typeof guard turns the call into a no-op when the page defines no vozTick.
    EXPECT_EQ(pagina::vozTick(), "typeof vozTick === 'function' && vozTick()");
    EXPECT_EQ(pagina::teclaCancelada(), "teclaCapturada(null)");
}

}  // namespace
