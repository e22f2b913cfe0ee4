#pragma once
// The bridge between page and host: typed host functions registered under
// page names. Each call's arguments are checked and decoded under the JSON
// convention, the function runs on the UI thread, and its outcome settles
// the page's promise later, through dispatch, so a promise never settles
// before the host function has returned.
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "comum/json.hpp"
#include "plataforma/host_web.hpp"

namespace ponte {

inline constexpr const char* errAridade = "function arguments mismatch";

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

// Decodes the arguments of a call and runs `f`; `desfecho` gets the result.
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

class Ponte {
public:
    explicit Ponte(HostWeb& host) : host_(host) {}

    template <class F>
    void registrar(const std::string& nome, F f) {
        std::function fn{std::move(f)};
        host_.vincular(nome, [this, fn](const std::string& id, const std::string& argumentos) {
            auto args = json::analisar(argumentos);
            if (!args || !args->ehLista()) return;  // unreadable message: never settles
            Desfecho d = chamar(fn, args->lista());
            host_.despachar([this, id, d] { host_.resolver(id, d.ok, d.json); });
        });
    }

    // Evaluates a page call on the UI thread, from any thread.
    void chamarPagina(std::string script) {
        host_.despachar([this, s = std::move(script)] { host_.avaliar(s); });
    }

    HostWeb& host() { return host_; }

private:
    HostWeb& host_;
};

}  // namespace ponte
