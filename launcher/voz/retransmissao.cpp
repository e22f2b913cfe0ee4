#include "voz/retransmissao.hpp"

#include "base/chamadas_pagina.hpp"
#include "comum/formulario.hpp"
#include "comum/http.hpp"
#include "comum/leitura_limitada.hpp"

namespace voz {

namespace {

json::Objeto falha() { return {{"ok", false}}; }

}  // namespace

std::string formulario(const Campos& campos) {
    std::string s;
    for (const auto& [nome, valor] : campos) acrescentarCampo(s, nome, valor);
    return s;
}

json::Objeto chamarVoz(const Retransmissao& r, const std::string& acao, const Campos& campos) {
    http::Pedido p;
    p.metodo = "POST";
    p.endereco = r.servico + "/voz_api.php?acao=" + acao;
    p.cabecalhos.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    if (r.lerChave) {
        if (auto chave = r.lerChave(); chave && !chave->empty()) p.cabecalhos.emplace_back("X-Chave", *chave);
    }
    p.corpo = formulario(campos);
    p.limite = r.limite;

    // Only the first `limiteCorpo` bytes are ever looked at; the exchange
    // stops there rather than failing, and whatever JSON value ends inside
    // them still counts.
    http::LeituraLimitada leitura(r.limiteCorpo);
    p.aoReceber = [&leitura](std::string_view pedaco) { return leitura.receber(pedaco); };

    if (!r.transporte) return falha();
    auto resposta = r.transporte->enviar(p);
    if (!resposta) return falha();

    json::Objeto saida = falha();
    if (auto v = json::analisarPrimeiro(leitura.texto()); v && v->ehObjeto()) saida = std::move(v->objeto());
    saida["status"] = json::Valor(static_cast<long long>(resposta->status));
    return saida;
}

void vozChamar(const Retransmissao& r, const std::function<void(std::string)>& enviar, std::string acao,
               Campos campos) {
    auto tarefa = [r, enviar, acao = std::move(acao), campos = std::move(campos)](std::stop_token) {
        json::Objeto resposta = chamarVoz(r, acao, campos);
        // A number the service sent that cannot be written back (it overflowed
        // to infinity) must not cost the page its one answer.
        auto texto = json::codificar(json::Valor(resposta));
        if (!texto) {
            json::Objeto f = falha();
            if (auto it = resposta.find("status"); it != resposta.end()) f["status"] = it->second;
            texto = json::escrever(json::Valor(std::move(f)));
        }
        enviar(pagina::vozResposta(acao, *texto));
    };
    r.lancar(std::move(tarefa));
}

}  // namespace voz
