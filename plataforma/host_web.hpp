#pragma once
// The web-view host: one top-level window that holds the page. It carries
// texts between page and host and runs work on the UI thread; what those
// texts mean (bindings, promises, settlements) is the core's bridge.
// Every operation but `despachar` must be called on the UI thread.
#include <functional>
#include <string>

class HostWeb {
public:
    using Receptor = std::function<void(const std::string& mensagem)>;

    virtual ~HostWeb() = default;

    // A JavaScript expression whose value is a function of one text that
    // sends that text to the host. The core's page-side stub calls it once
    // per page call; each text reaches the receptor on the UI thread, in the
    // order sent, also when sent before the document finished loading.
    virtual std::string funcaoEnvioJS() = 0;
    virtual void aoReceber(Receptor receptor) = 0;
    // Every document created from now on runs `script` in its main frame
    // before its own scripts; a later call replaces the earlier script.
    virtual void scriptDeDocumento(const std::string& script) = 0;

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
