/*
 * Handles the launcher API. The action comes from the "acao" query parameter, its HTTP method is
 * checked, and the request goes to login, sair or avisos. Login and logout read form fields from
 * the body and work through Contas. Avisos resolves the optional key, then loads notices and farm
 * data from Jogo. Errors from the storage layers are written to standard error and answered with a
 * generic 500, so their text never reaches the client.
 */
#include <cstdio>

#include "servico/api.hpp"
#include "servico/http_json.hpp"

namespace {

constexpr const char* msgInterno = "Erro interno do servidor. Tente de novo mais tarde.";

// The real error text goes only to the log; the client gets the fixed message.
void falhaInterna(httplib::Response& res, const Erro& e) {
    std::fprintf(stderr, "quorvintel-servico: %s\n", e.texto().c_str());
    responderErro(res, 500, msgInterno);
}

void metodoErrado(httplib::Response& res, const char* permitido) {
    // A 405 carries an Allow header naming the one method the action accepts.
    res.set_header("Allow", permitido);
    responderErro(res, 405, std::string("Use ") + permitido + " nesta ação.");
}

void login(const httplib::Request& req, httplib::Response& res, Contas& contas) {
    auto campos = camposDoCorpo(req);
    if (!campos) return responderErro(res, 400, campos.erro().texto());
    auto nome = campos->find("login");
    auto senha = campos->find("senha");
    // A missing field and an empty field are treated alike, both as a 400.
    if (nome == campos->end() || senha == campos->end() || nome->second.empty() || senha->second.empty())
        return responderErro(res, 400, "Informe a conta e a senha.");
    // The limits are checked before Contas::entrar runs, so over-long input never reaches it.
    if (nome->second.size() > 64 || senha->second.size() > 1024)
        return responderErro(res, 400, "Conta ou senha longa demais.");
    auto r = contas.entrar(nome->second, senha->second, req.remote_addr);
    if (!r) return falhaInterna(res, r.erro());
    // Each outcome has its own status: 200 with account and key, 401 for wrong credentials, 429
    // when blocked, and 503 with Retry-After of 2 seconds when busy.
    switch (r->tipo) {
    case ResultadoLogin::Tipo::aceito:
        return responderJson(res, 200, RespostaLogin{true, "", r->conta, r->chave});
    case ResultadoLogin::Tipo::recusado:
        return responderJson(res, 401, RespostaLogin{false, "Conta ou senha incorreta.", "", ""});
    case ResultadoLogin::Tipo::bloqueado:
        return responderJson(res, 429,
                             RespostaLogin{false, "Muitas tentativas erradas. Espere alguns minutos e tente de novo.",
                                           "", ""});
    case ResultadoLogin::Tipo::ocupado:
        res.set_header("Retry-After", "2");
        return responderJson(res, 503,
                             RespostaLogin{false, "Servidor ocupado com outros logins. Tente de novo em instantes.",
                                           "", ""});
    }
}

void sair(const httplib::Request& req, httplib::Response& res, Contas& contas, const std::string& chave) {
    // The body is parsed only to reject malformed forms; the key comes from the request itself.
    if (auto campos = camposDoCorpo(req); !campos) return responderErro(res, 400, campos.erro().texto());
    auto r = contas.sair(chave);
    if (!r) return falhaInterna(res, r.erro());
    // A false result means the key matched no session, which is answered with 401.
    if (!*r) return responderJson(res, 401, RespostaSair{false, true});
    responderJson(res, 200, RespostaSair{true, false});
}

void avisos(httplib::Response& res, Contas& contas, Jogo& jogo, const std::string& chave) {
    RespostaAvisos r;
    r.OK = true;
    std::optional<int64_t> contaId;
    // Without a key, only public notices are returned. An unknown key still yields 200, with
    // ChaveInvalida set instead of an error.
    if (!chave.empty()) {
        auto conta = contas.porChave(chave);
        if (!conta) return falhaInterna(res, conta.erro());
        if (*conta) {
            contaId = (*conta)->id;
            r.Conta = (*conta)->nome;
        } else {
            r.ChaveInvalida = true;
        }
    }
    auto lista = jogo.avisos(contaId);
    if (!lista) return falhaInterna(res, lista.erro());
    r.Avisos = std::move(*lista);
    // Farm is made present first, so the JSON carries a default value even when there is no
    // account.
    r.Farm.emplace();
    if (contaId) {
        auto farm = jogo.farm(*contaId);
        if (!farm) return falhaInterna(res, farm.erro());
        r.Farm = std::move(*farm);
    }
    responderJson(res, 200, r);
}

}  // namespace

void atenderLauncherApi(const httplib::Request& req, httplib::Response& res, Contas& contas, Jogo& jogo) {
    // The action is read from the query string, not the body, so it is known before the method or
    // body is checked.
    auto consulta = lerFormulario(consultaDe(req.target));
    if (!consulta) return responderErro(res, 400, consulta.erro().texto());
    // The key is read for every action, login included, and a malformed one fails with 400 before
    // dispatch.
    auto chave = chaveDoPedido(req);
    if (!chave) return responderErro(res, 400, chave.erro().texto());
    auto acao = consulta->find("acao");
    if (acao == consulta->end()) return responderErro(res, 400, "Falta a ação (acao).");
    const std::string& a = acao->second;
    if (a == "login") {
        if (req.method != "POST") return metodoErrado(res, "POST");
        return login(req, res, contas);
    }
    if (a == "sair") {
        if (req.method != "POST") return metodoErrado(res, "POST");
        return sair(req, res, contas, *chave);
    }
    if (a == "avisos") {
        if (req.method != "GET") return metodoErrado(res, "GET");
        return avisos(res, contas, jogo, *chave);
    }
    responderErro(res, 400, "Ação desconhecida.");
}
