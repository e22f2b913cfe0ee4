#include "voz/retransmissao.hpp"

#include "comum/http.hpp"
#include "base/chamadas_pagina.hpp"

namespace voz {

namespace {

void codificarForm(std::string& saida, const std::string& texto) {
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : texto) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            saida += char(c);
        } else if (c == ' ') {
            saida += '+';
        } else {
            saida += '%';
            saida += hex[c >> 4];
            saida += hex[c & 15];
        }
    }
}

json::Objeto falha() { return {{"ok", false}}; }

}  // namespace

std::string formulario(const Campos& campos) {
    std::string s;
    for (const auto& [nome, valor] : campos) {
        if (!s.empty()) s += '&';
        codificarForm(s, nome);
        s += '=';
        codificarForm(s, valor);
    }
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
    std::string corpo;
    bool cortado = false;
    p.aoReceber = [&](std::string_view pedaco) {
        size_t cabe = r.limiteCorpo - corpo.size();
        corpo.append(pedaco.substr(0, cabe));
        if (pedaco.size() > cabe) cortado = true;
        return !cortado;
    };

    if (!r.transporte) return falha();
    auto resposta = r.transporte->enviar(p);
    if (!resposta) return falha();

    json::Objeto saida = falha();
    if (auto v = json::analisarPrimeiro(corpo); v && v->ehObjeto()) saida = std::move(v->objeto());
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
