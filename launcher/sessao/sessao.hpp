#pragma once
// What the account and notice code works with: the shared state, the secret
// store, the page, the API client, the tray's balloon and a way to start tasks.
#include <functional>
#include <string>
#include <thread>

#include "main/estado.hpp"
#include "main/ponte.hpp"
#include "plataforma/cofre.hpp"
#include "sessao/api.hpp"

namespace sessao {

// Shows a tray balloon; always run on the UI thread.
using Balao = std::function<void(const std::string& titulo, const std::string& texto)>;
using Tarefa = std::function<void()>;

struct Sessao {
    Sessao(Estado& e, Cofre& c, ponte::Ponte& p, std::string servico, Balao b = {})
        : estado(e), cofre(c), ponte(p), api(std::move(servico), e, c), balao(std::move(b)) {}

    // Tasks outlive the window and the settings (the process ends without
    // waiting for them): every touch of those after a network call goes
    // through the guard, which start-up closes at shutdown. False once closed.
    template <class F>
    bool tocar(F&& f) { return api.guarda->executar(std::forward<F>(f)); }
    void usarGuarda(std::shared_ptr<voz::Guarda> g) { api.guarda = std::move(g); }

    Estado& estado;
    Cofre& cofre;
    ponte::Ponte& ponte;
    ClienteAPI api;
    Balao balao;  // none: balloons are dropped
    // Background tasks run on their own thread; tests may run them inline.
    std::function<void(Tarefa)> iniciarTarefa = [](Tarefa t) { std::thread(std::move(t)).detach(); };

    // Hands a balloon to the UI thread.
    void mostrarBalao(std::string titulo, std::string texto) {
        if (!balao) return;
        ponte.host().despachar([b = balao, t = std::move(titulo), x = std::move(texto)] { b(t, x); });
    }
};

}  // namespace sessao
