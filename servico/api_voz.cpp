/*
 * Handles the voice API. Every action is POST, needs a valid key, and reads its fields from the
 * form body. Once the key resolves to an account id, estado reads the voice state since a given
 * point, sinal sends a signal to another participant, and sair leaves voice. Refusals from Voz
 * become client statuses; any other error is logged and becomes a 500.
 */
#include <cstdio>

#include "servico/api.hpp"
#include "servico/http_json.hpp"

namespace {

void falhaInterna(httplib::Response& res, const Erro& e) {
    std::fprintf(stderr, "quorvintel-servico: %s\n", e.texto().c_str());
    responderErro(res, 500, "Erro interno do servidor. Tente de novo mais tarde.");
}

// Returns a pointer into the map, or null when the field is absent, so callers can tell a missing
// field from an empty one.
const std::string* campo(const Campos& c, std::string_view nome) {
    auto it = c.find(nome);
    return it == c.end() ? nullptr : &it->second;
}

void estado(httplib::Response& res, Voz& voz, int64_t conta, const Campos& campos) {
    const std::string* desde = campo(campos, "desde");
    // A missing desde and a non-numeric one both end in the same 400.
    auto n = desde ? numeroNaoNegativo(*desde) : std::nullopt;
    if (!n) return responderErro(res, 400, "O campo desde precisa ser um número inteiro.");
    auto r = voz.estado(conta, *n);
    if (!r) return falhaInterna(res, r.erro());
    responderJson(res, 200, *r);
}

// Known refusals become client errors: 403 for no room or a bad destination, 413 for large data,
// 429 for too many signals, 400 for a bad type. Anything else counts as an internal failure.
int statusDaRecusa(const Erro& e) {
    if (e.eh(errSemSala) || e.eh(errDestinoInvalido)) return 403;
    if (e.eh(errDadosGrandes)) return 413;
    if (e.eh(errMuitosSinais)) return 429;
    if (e.eh(errTipoInvalido)) return 400;
    return 500;
}

void sinal(httplib::Response& res, Voz& voz, int64_t conta, const Campos& campos) {
    const std::string* para = campo(campos, "para");
    const std::string* tipo = campo(campos, "tipo");
    const std::string* dados = campo(campos, "dados");
    auto destino = para ? numeroNaoNegativo(*para) : std::nullopt;
    if (!destino || !tipo || !dados)
        return responderErro(res, 400, "O sinal precisa de para (número), tipo e dados.");
    auto r = voz.sinal(conta, *destino, *tipo, *dados);
    if (!r) {
        int status = statusDaRecusa(r.erro());
        // Only unrecognised errors are logged and hidden; recognised refusals send their own text.
        if (status == 500) return falhaInterna(res, r.erro());
        return responderErro(res, status, r.erro().texto());
    }
    responderJson(res, 200, RespostaSinal{true, *r});
}

}  // namespace

void atenderVozApi(const httplib::Request& req, httplib::Response& res, Contas& contas, Voz& voz) {
    auto consulta = lerFormulario(consultaDe(req.target));
    if (!consulta) return responderErro(res, 400, consulta.erro().texto());
    auto acao = consulta->find("acao");
    if (acao == consulta->end()) return responderErro(res, 400, "Falta a ação (acao).");
    const std::string& a = acao->second;
    // Unknown actions are rejected before the method check, so they get 400 rather than 405.
    if (a != "estado" && a != "sinal" && a != "sair") return responderErro(res, 400, "Ação desconhecida.");
    if (req.method != "POST") {
        res.set_header("Allow", "POST");
        return responderErro(res, 405, "Use POST nesta ação.");
    }
    auto chave = chaveDoPedido(req);
    if (!chave) return responderErro(res, 400, chave.erro().texto());
    auto campos = camposDoCorpo(req);
    if (!campos) return responderErro(res, 400, campos.erro().texto());
    auto conta = contas.porChave(*chave);
    if (!conta) return falhaInterna(res, conta.erro());
    // An empty result means no account has this key.
    if (!*conta) return responderErro(res, 401, "Chave inválida ou ausente.");
    const int64_t id = (*conta)->id;
    if (a == "estado") return estado(res, voz, id, *campos);
    if (a == "sinal") return sinal(res, voz, id, *campos);
    // At this point the action can only be sair, since the check above admits just three actions.
    if (auto s = voz.sair(id); !s) return falhaInterna(res, s.erro());
    responderJson(res, 200, RespostaOk{});
}
