#pragma once
// The web-view host: one top-level window that holds the page. Every
// operation but `despachar` must be called on the UI thread.
#include <functional>
#include <string>

class HostWeb {
public:
    // Called on the UI thread with the call's id and its arguments as a JSON array text.
    using Vinculo = std::function<void(const std::string& id, const std::string& argumentos)>;

    virtual ~HostWeb() = default;

    // Every document created from now on gets a global page function `nome`
    // that returns a promise and forwards the call here.
    virtual void vincular(const std::string& nome, Vinculo fn) = 0;
    // Settles the promise of call `id`: with `json` as its value when `ok`,
    // otherwise rejected with the value of `json` (a JSON string) as reason.
    virtual void resolver(const std::string& id, bool ok, const std::string& json) = 0;

    virtual void navegar(const std::string& endereco) = 0;
    virtual void definirHTML(const std::string& html) = 0;
    // Runs a script in the page's main document; nothing comes back.
    virtual void avaliar(const std::string& script) = 0;
    // Queues work for the UI thread. Safe from any thread; runs once, in order.
    virtual void despachar(std::function<void()> trabalho) = 0;

    // Runs the UI loop until the window closes or `terminar` is called.
    virtual void rodar() = 0;
    virtual void terminar() = 0;
};
