#include "main/status.hpp"

#include "base/chamadas_pagina.hpp"
#include "base/ponte.hpp"

namespace {

json::Objeto falhou() { return {{"ok", false}}; }

}  // namespace

json::Objeto buscarStatus(const OpcoesStatus& opcoes) {
    if (!opcoes.transporte) return falhou();
    http::Pedido pedido;
    pedido.endereco = opcoes.endereco;
    pedido.limite = opcoes.limite;
    auto r = opcoes.transporte->enviar(pedido);
    // The status code is not examined: an error page that is a JSON object still counts.
    if (!r) return falhou();
    auto v = json::analisarPrimeiro(r->corpo);
    if (!v || !v->ehObjeto()) return falhou();
    json::Objeto o = std::move(v->objeto());
    o["ok"] = true;
    return o;
}

void pedirStatus(ponte::Ponte& p, const OpcoesStatus& opcoes, const IniciarTarefa& iniciarTarefa) {
    iniciarTarefa([&p, opcoes](std::stop_token) { p.chamarPagina(pagina::mostrarStatus(buscarStatus(opcoes))); });
}
