#pragma once
// The bridge between page and host: typed host functions registered under
// page names. Each page call arrives as one message {id, name, args}; its
// arguments are checked and decoded under the JSON convention, the function
// runs on the UI thread, and its outcome settles the page's promise later,
// through dispatch, so a promise never settles before the host function has
// returned. Page calls the host makes are queued and evaluated together, one
// script per dispatch pass.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "comum/json.hpp"
#include "plataforma/host_web.hpp"

namespace ponte {

inline constexpr const char* errAridade = "function arguments mismatch";
// Given by `registrar` for a name that already has a binding.
inline const Erro errNomeRepetido = Erro::sentinela("já existe uma ligação com esse nome");

// The outcome of one call: a JSON value to resolve with, or a text to reject with.
struct Desfecho {
    bool ok = true;
    std::string json = "null";
};

inline Desfecho rejeitar(const std::string& texto) { return {false, json::escrever(texto)}; }

template <class T>
Desfecho resolverCom(const T& v) {
    auto s = json::codificar(v);
    if (!s) return rejeitar(s.erro().texto());
    return {true, std::move(*s)};
}

template <class R>
Desfecho desfechoDe(R&& r) {
    using T = std::decay_t<R>;
    if constexpr (std::is_same_v<T, Status>) {
        return r.ok() ? Desfecho{} : rejeitar(r.erro().texto());
    } else if constexpr (requires { r.valor(); r.erro(); }) {
        return r.ok() ? resolverCom(r.valor()) : rejeitar(r.erro().texto());
    } else {
        return resolverCom(r);
    }
}

// Decodes the arguments of a call and runs `f`.
template <class R, class... A>
Desfecho chamar(const std::function<R(A...)>& f, const json::Lista& args) {
    if (args.size() != sizeof...(A)) return rejeitar(errAridade);
    std::tuple<std::decay_t<A>...> valores{};
    std::optional<Erro> falha;
    [&]<size_t... I>(std::index_sequence<I...>) {
        ((falha ? void() : [&] {
            auto st = json::preencher(args[I], std::get<I>(valores));
            if (!st) falha = st.erro();
        }()), ...);
    }(std::index_sequence_for<A...>{});
    if (falha) return rejeitar(falha->texto());
    if constexpr (std::is_void_v<R>) {
        std::apply(f, std::move(valores));
        return {};
    } else {
        return desfechoDe(std::apply(f, std::move(valores)));
    }
}

// One page call as the stub sends it.
struct Mensagem {
    std::string id;
    std::string nome;
    json::Lista args;
};

// Reads {"id": text or whole number, "name": text, "args": [...]}; nothing
// when the message is anything else.
std::optional<Mensagem> lerMensagem(const std::string& texto);

// The script given to every document: for each name a global function that
// returns a promise and sends one message to the host through `funcaoEnvio`
// (the host's JavaScript expression), plus the settling function.
std::string scriptPagina(const std::vector<std::string>& nomes, const std::string& funcaoEnvio);

// The script that settles call `id`: resolved with the JSON value `json`
// when `ok`, otherwise rejected with it (a JSON string) as the reason.
std::string scriptAcertar(const std::string& id, bool ok, const std::string& json);

// Several scripts as one: each runs once, in order, and an exception in one
// does not stop the next. Each must be a complete script.
std::string juntarScripts(const std::vector<std::string>& scripts);

class Ponte {
public:
    using Vinculo = std::function<Desfecho(const json::Lista& args)>;

    explicit Ponte(HostWeb& host);
    ~Ponte();
    Ponte(const Ponte&) = delete;
    Ponte& operator=(const Ponte&) = delete;

    // Binds `f` under `nome` for every document created from now on. A
    // second binding of a name is refused (`errNomeRepetido`).
    template <class F>
    Status registrar(const std::string& nome, F f) {
        std::function fn{std::move(f)};
        return registrarVinculo(nome, [fn](const json::Lista& args) { return chamar(fn, args); });
    }
    Status registrarVinculo(const std::string& nome, Vinculo v);

    // UI thread: serves one message from the page.
    void receber(const std::string& mensagem);

    // Any thread: evaluates a page call on the UI thread. Calls queued before
    // a dispatch pass runs are evaluated as one script, in the order queued.
    void chamarPagina(std::string script);
    // The same for a progress event of kind `tipo`: of several events of
    // one kind waiting for the same pass, only the last is evaluated (in
    // its own place); every other call still runs once, in order.
    void chamarPaginaProgresso(std::string tipo, std::string script);

    HostWeb& host() { return host_; }

private:
    struct Fila;
    void enfileirar(std::string tipo, std::string script);

    HostWeb& host_;
    std::map<std::string, Vinculo> vinculos_;
    std::vector<std::string> nomes_;  // in the order bound
    // Shared with the dispatched passes, which may outlive the bridge.
    std::shared_ptr<Fila> fila_;
};

}  // namespace ponte
