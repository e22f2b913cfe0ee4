#pragma once
// What the account and notice code works with: the shared state, the secret
// store, the page, the API client, the tray's balloon and a way to start tasks.
#include <functional>
#include <string>

#include "base/estado.hpp"
#include "base/ponte.hpp"
#include "base/tarefas.hpp"
#include "plataforma/cofre.hpp"
#include "sessao/api.hpp"

namespace sessao {

// Shows a tray balloon; always run on the UI thread.
using Balao = std::function<void(const std::string& titulo, const std::string& texto)>;

struct Sessao {
    Sessao(Estado& e, Cofre& c, ponte::Ponte& p, http::Transporte& t, std::string servico, Balao b = {})
        : estado(e), cofre(c), ponte(p), api(std::move(servico), t, e, c), balao(std::move(b)) {}

    Estado& estado;
    Cofre& cofre;
    ponte::Ponte& ponte;
    ClienteAPI api;
    Balao balao;  // none: balloons are dropped
    // Starts the login, logout and watcher tasks (the launcher's task set).
    IniciarTarefa iniciarTarefa;

    // Hands a balloon to the UI thread.
    void mostrarBalao(std::string titulo, std::string texto) {
        if (!balao) return;
        ponte.host().despachar([b = balao, t = std::move(titulo), x = std::move(texto)] { b(t, x); });
    }
};

}  // namespace sessao
