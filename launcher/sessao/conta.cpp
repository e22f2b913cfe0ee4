/*
 * Runs sign-in and sign-out as tasks and keeps the settings' `Conta` and `Chave` in step with the
 * service. Sign-in seals the returned key before taking the settings lock, stores and saves under
 * that lock, then wakes the watcher and reports to the page.
 */
#include "sessao/conta.hpp"

#include <openssl/crypto.h>

#include "base/chamadas_pagina.hpp"
#include "sessao/chave.hpp"
#include "sessao/sessao.hpp"

namespace sessao {

void entrar(Sessao& s, std::string login, std::string senha) {
    s.iniciarTarefa([&s, login = std::move(login), senha = std::move(senha)](std::stop_token) {
        fazerLogin(s, login, senha);
    });
}

void fazerLogin(Sessao& s, const std::string& login, const std::string& senha) {
    respostaLogin r;
    Status st = s.api.chamarAPI("login", Formulario{{"login", {login}}, {"senha", {senha}}}, r);

    // This default outcome covers any transport or decode failure; a refusal that carries its own
    // message only replaces `msg`.
    json::Objeto desfecho{{"ok", false}, {"msg", textoSemConexao}};
    if (st && r.OK && !r.Chave.empty()) {
        // Encrypting may wait on the secret store, so it is done before the lock.
        std::string guardada = protegerChave(s.cofre, r.Chave);
        // The clear key is wiped once sealed. If sealing failed, `guardada` is empty and the
        // account is stored without a key.
        OPENSSL_cleanse(r.Chave.data(), r.Chave.size());
        {
            std::lock_guard l(s.estado.travaConfig);
            s.estado.configAtual.Conta = r.Conta;
            s.estado.configAtual.Chave = guardada;
            // With no remembered farm state, the next poll raises no stopped-farm balloons for the
            // previous account's rows.
            s.estado.fazendaAnterior.reset();
            (void)salvarConfig(s.estado.configAtual, s.estado.dados);
        }
        s.estado.filaDespertar.sinalizar();
        desfecho = json::Objeto{{"conta", r.Conta}, {"ok", true}};
    } else if (st && !r.Msg.empty()) {
        desfecho["msg"] = r.Msg;
    }
    s.ponte.chamarPagina(pagina::resultadoLogin(desfecho));
}

void sairConta(Sessao& s) {
    s.iniciarTarefa([&s](std::stop_token) { sairDaConta(s); });
}

void sairDaConta(Sessao& s) {
    // The key in X-Chave names the account to end; whatever comes back is ignored.
    json::Objeto resposta;
    (void)s.api.chamarAPI("sair", Formulario{}, resposta);
    esquecerConta(s);
    s.estado.filaDespertar.sinalizar();
}

void esquecerConta(Sessao& s) {
    {
        std::lock_guard l(s.estado.travaConfig);
        s.estado.configAtual.Conta.clear();
        s.estado.configAtual.Chave.clear();
        s.estado.fazendaAnterior.reset();
        (void)salvarConfig(s.estado.configAtual, s.estado.dados);
    }
    s.ponte.chamarPagina(pagina::contaSaiu());
}

}  // namespace sessao
