#pragma once
// The JSON convention for typed values.
//
// A record declares its fields once, in order, with their JSON keys:
//
//     struct Ponto {
//         int64_t X = 0;
//         std::string Nome;
//         static constexpr auto camposJson() {
//             return std::tuple{json::campo("x", &Ponto::X), json::campo("nome", &Ponto::Nome)};
//         }
//     };
//
// Writing gives every field in that order; reading matches member names
// exactly, then ignoring letter case, ignores unknown members, lets null leave
// a scalar unchanged, and on a wrong-typed member keeps the field, goes on,
// and reports the first such error at the end. Key/value maps are written in
// ascending key order; an absent list or map (std::nullopt) is written as null.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "comum/json_valor.hpp"

namespace json {

template <class R, class T>
struct Campo {
    std::string_view chave;
    T R::*membro;
};
template <class R, class T>
constexpr Campo<R, T> campo(std::string_view chave, T R::*membro) { return {chave, membro}; }

template <class T>
concept Registro = requires { T::camposJson(); };

template <class T> struct ehOpcional : std::false_type {};
template <class T> struct ehOpcional<std::optional<T>> : std::true_type {};
template <class T> struct ehVetor : std::false_type {};
template <class T> struct ehVetor<std::vector<T>> : std::true_type {};
template <class T> struct ehMapa : std::false_type {};
template <class T, class C> struct ehMapa<std::map<std::string, T, C>> : std::true_type {};

// ---- writing ----

template <class T>
void escreverEm(std::string& s, const T& v, bool& falhou) {
    if constexpr (std::is_same_v<T, bool>) {
        s += v ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        s += std::to_string(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!escreverNumero(s, v)) { falhou = true; s += "null"; }
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        escreverTexto(s, v);
    } else if constexpr (std::is_same_v<T, Valor>) {
        escreverValor(s, v, falhou);
    } else if constexpr (ehOpcional<T>::value) {
        if (v) escreverEm(s, *v, falhou);
        else s += "null";
    } else if constexpr (ehVetor<T>::value) {
        s += '[';
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) s += ',';
            escreverEm(s, v[i], falhou);
        }
        s += ']';
    } else if constexpr (ehMapa<T>::value) {
        s += '{';
        bool primeiro = true;
        for (const auto& [k, item] : v) {
            if (!primeiro) s += ',';
            primeiro = false;
            escreverTexto(s, k);
            s += ':';
            escreverEm(s, item, falhou);
        }
        s += '}';
    } else {
        static_assert(Registro<T>, "type has no JSON form");
        s += '{';
        bool primeiro = true;
        std::apply([&](const auto&... c) {
            ((s += primeiro ? "" : ",", primeiro = false, escreverTexto(s, c.chave), s += ':',
              escreverEm(s, v.*(c.membro), falhou)), ...);
        }, T::camposJson());
        s += '}';
    }
}

// Compact JSON text of a value; fails only for a non-finite number.
template <class T>
Resultado<std::string> codificar(const T& v) {
    std::string s;
    bool falhou = false;
    escreverEm(s, v, falhou);
    if (falhou) return Erro::simples("json: número não representável (NaN ou infinito)");
    return s;
}

template <class T>
std::string escrever(const T& v) {
    std::string s;
    bool falhou = false;
    escreverEm(s, v, falhou);
    return s;
}

// A record as an object with one member per line, two spaces of indent, one
// space after each colon (the settings file's form). Member values stay compact.
template <Registro T>
std::string escreverIndentado(const T& v) {
    std::string s = "{";
    bool primeiro = true, falhou = false;
    std::apply([&](const auto&... c) {
        ((s += primeiro ? "\n  " : ",\n  ", primeiro = false, escreverTexto(s, c.chave), s += ": ",
          escreverEm(s, v.*(c.membro), falhou)), ...);
    }, T::camposJson());
    s += "\n}";
    return s;
}

// ---- reading ----

// Remembers the first type mismatch while decoding goes on.
struct Decodificacao {
    std::optional<Erro> primeiroErro;
    void tipoErrado(const Valor& v, const char* esperado, std::string_view onde) {
        if (primeiroErro) return;
        std::string t = "json: não é possível ler ";
        t += nomeTipo(v.tipo());
        t += " como ";
        t += esperado;
        if (!onde.empty()) { t += " no campo \""; t += onde; t += "\""; }
        primeiroErro = Erro::simples(t);
    }
};

template <class T>
void preencherEm(const Valor& v, T& destino, Decodificacao& d, std::string_view onde);

template <class T>
void preencherRegistro(const Valor& v, T& destino, Decodificacao& d) {
    std::apply([&](const auto&... c) {
        ((void)[&] {
            if (const Valor* m = v.membro(c.chave)) preencherEm(*m, destino.*(c.membro), d, c.chave);
        }(), ...);
    }, T::camposJson());
}

template <class T>
void preencherEm(const Valor& v, T& destino, Decodificacao& d, std::string_view onde) {
    if constexpr (std::is_same_v<T, Valor>) {
        destino = v;
    } else if constexpr (ehOpcional<T>::value) {
        if (v.nulo()) { destino.reset(); return; }
        typename T::value_type novo{};
        if (destino) novo = *destino;
        preencherEm(v, novo, d, onde);
        destino = std::move(novo);
    } else if (v.nulo()) {
        if constexpr (ehVetor<T>::value || ehMapa<T>::value) destino = T{};
        return;  // null leaves a scalar (or record) unchanged
    } else if constexpr (std::is_same_v<T, bool>) {
        if (v.ehBooleano()) destino = v.booleano();
        else d.tipoErrado(v, "booleano", onde);
    } else if constexpr (std::is_integral_v<T>) {
        if (!v.ehNumero()) return d.tipoErrado(v, "inteiro", onde);
        const std::string& lit = v.numero().literal;
        T n{};
        auto [fim, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), n);
        if (ec != std::errc() || fim != lit.data() + lit.size()) d.tipoErrado(v, "inteiro", onde);
        else destino = n;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (v.ehNumero()) destino = T(v.numero().valor);
        else d.tipoErrado(v, "número", onde);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (v.ehTexto()) destino = v.texto();
        else d.tipoErrado(v, "texto", onde);
    } else if constexpr (ehVetor<T>::value) {
        if (!v.ehLista()) return d.tipoErrado(v, "lista", onde);
        T novo;
        for (const auto& item : v.lista()) {
            typename T::value_type e{};
            preencherEm(item, e, d, onde);
            novo.push_back(std::move(e));
        }
        destino = std::move(novo);
    } else if constexpr (ehMapa<T>::value) {
        if (!v.ehObjeto()) return d.tipoErrado(v, "objeto", onde);
        for (const auto& [k, item] : v.objeto()) {
            typename T::mapped_type e{};
            if (auto it = destino.find(k); it != destino.end()) e = it->second;
            preencherEm(item, e, d, k);
            destino[k] = std::move(e);
        }
    } else {
        static_assert(Registro<T>, "type has no JSON form");
        if (!v.ehObjeto()) return d.tipoErrado(v, "objeto", onde);
        preencherRegistro(v, destino, d);
    }
}

// Fills `destino` from an already parsed value under the reading rules.
template <class T>
Status preencher(const Valor& v, T& destino) {
    Decodificacao d;
    preencherEm(v, destino, d, {});
    if (d.primeiroErro) return *d.primeiroErro;
    return {};
}

// Parses a whole JSON text and fills `destino`; a syntax error leaves it untouched.
template <class T>
Status ler(std::string_view texto, T& destino) {
    auto v = analisar(texto);
    if (!v) return v.erro();
    return preencher(*v, destino);
}

// Like `ler`, but reads only the first JSON value (as from a reply stream).
template <class T>
Status lerPrimeiro(std::string_view texto, T& destino) {
    auto v = analisarPrimeiro(texto);
    if (!v) return v.erro();
    return preencher(*v, destino);
}

}  // namespace json
