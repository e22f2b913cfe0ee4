/*
 * Tests buscarStatus and pedirStatus against a local HTTP server. buscarStatus fetches a URL
 * within a time limit and turns a JSON object body into the page's object, with ok set true. Any
 * other outcome gives just ok false. pedirStatus runs the fetch as a task and calls mostrarStatus
 * on the page. That call runs only when the host drains its UI queue.
 */
#include <gtest/gtest.h>

#include "apoio/servidor_loopback.hpp"
#include "apoio/transporte.hpp"
#include "base/chamadas_pagina.hpp"
#include "base/ponte.hpp"
#include "main/status.hpp"
#include "plataforma/teste/host_falso.hpp"
#include "tarefas_teste.hpp"

using namespace std::chrono_literals;

namespace {

struct StatusTeste : ::testing::Test {
    ServidorLoopback s;
    std::string agente;

    void SetUp() override {
        // Registers a GET route answering with a fixed status code and body, and records each
        // request's User-Agent.
        auto responder = [this](const char* caminho, int codigo, std::string corpo) {
            s.srv.Get(caminho, [this, codigo, corpo](const httplib::Request& req, httplib::Response& res) {
                agente = req.get_header_value("User-Agent");
                res.status = codigo;
                res.set_content(corpo, "application/json");
            });
        };
        responder("/exemplo", 200, R"({"login":true,"game":false,"online":57})");
        responder("/vazio", 200, "{}");
        responder("/lista", 200, "[1,2]");
        responder("/nulo", 200, "null");
        responder("/texto", 200, "<html>fora do ar</html>");
        responder("/corpo_vazio", 200, "");
        responder("/ok_falso", 200, R"({"ok":false,"online":3})");
        responder("/erro500", 500, R"({"login":false,"game":false,"online":0})");
        responder("/depois", 200, R"({"online":1} e mais coisas)");
        responder("/aninhado", 200, R"({"z":[1,{"b":2,"a":"<x>"}],"a":null})");
        // Holds the reply until the server shuts down or 3 s pass, far beyond the 500 ms limit
        // used against it.
        s.srv.Get("/lento", [this](const httplib::Request&, httplib::Response& res) {
            s.esperarAteEncerrar(3s);
            res.set_content(R"({"login":true})", "application/json");
        });
        s.iniciar();
    }
    std::string consulta(const std::string& caminho, std::chrono::milliseconds limite = 5s) {
        return json::escrever(buscarStatus({s.base() + caminho, limite, &transporteReal()}));
    }
};

TEST_F(StatusTeste, RespostasViramOObjetoDaPagina) {
    struct Caso {
        const char* caminho;
        const char* pagina;
    };
    const Caso casos[] = {
        {"/exemplo", R"({"game":false,"login":true,"ok":true,"online":57})"},
        {"/vazio", R"({"ok":true})"},
        {"/lista", R"({"ok":false})"},
        {"/nulo", R"({"ok":false})"},
        {"/texto", R"({"ok":false})"},
        {"/corpo_vazio", R"({"ok":false})"},
        {"/ok_falso", R"({"ok":true,"online":3})"},
        {"/erro500", R"({"game":false,"login":false,"ok":true,"online":0})"},
        {"/depois", R"({"ok":true,"online":1})"},
        {"/aninhado", R"({"a":null,"ok":true,"z":[1,{"a":"\u003cx\u003e","b":2}]})"},
        {"/nao_existe", R"({"ok":false})"},
    };
    for (const auto& c : casos) EXPECT_EQ(consulta(c.caminho), c.pagina) << c.caminho;
    EXPECT_EQ(agente, "QuorvintelLauncher/" QUORVINTEL_VERSAO);
}

TEST_F(StatusTeste, SemRespostaDentroDoLimite) {
    auto antes = std::chrono::steady_clock::now();
    // A late reply gives ok false well before the handler's 3 s. A connection to port 1 on
    // loopback gives the same.
    EXPECT_EQ(consulta("/lento", 500ms), R"({"ok":false})");
    EXPECT_LT(std::chrono::steady_clock::now() - antes, 2500ms);
    EXPECT_EQ(json::escrever(buscarStatus({"http://127.0.0.1:1/status.php", 5s, &transporteReal()})), R"({"ok":false})");
    // The default limit is 8 s.
    EXPECT_EQ(limiteStatus, 8000ms);
}

TEST_F(StatusTeste, CadaPedidoChamaAPaginaUmaVez) {
    HostFalso host;
    ponte::Ponte p(host);
    TarefasTeste tarefas;
    pedirStatus(p, {s.base() + "/exemplo", 5s, &transporteReal()}, tarefas.iniciar());
    pedirStatus(p, {s.base() + "/lista", 5s, &transporteReal()}, tarefas.iniciar());
    EXPECT_EQ(tarefas.iniciadas, 2u);
    tarefas.juntar();
    EXPECT_TRUE(host.scripts.empty()) << "the page is touched only from the UI thread";
    host.drenar();
    // Sorted because the two tasks may finish in either order.
    std::sort(host.scripts.begin(), host.scripts.end());
    EXPECT_EQ(host.scripts, (std::vector<std::string>{
                                R"(mostrarStatus({"game":false,"login":true,"ok":true,"online":57}))",
                                R"(mostrarStatus({"ok":false}))",
                            }));
}

}  // namespace
