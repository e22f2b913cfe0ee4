#pragma once
// Errors as values. An `Erro` carries the text shown to the player (or passed
// on) and, optionally, the identity of a sentinel so callers can recognise a
// specific failure even after it was wrapped with more context.
#include <cassert>
#include <memory>
#include <string>
#include <utility>
#include <variant>

class Erro {
public:
    // A plain error whose whole content is its text.
    static Erro simples(std::string texto) { return Erro(std::move(texto), nullptr); }

    // A sentinel: create once (as a global constant) and compare with `eh`.
    static Erro sentinela(std::string texto) {
        return Erro(std::move(texto), std::make_shared<const char>('\0'));
    }

    const std::string& texto() const { return texto_; }

    // True when this error is, or wraps, the given sentinel (identity, never text).
    bool eh(const Erro& sentinela) const { return id_ && id_ == sentinela.id_; }

    // The same error (same identity) with more context before its text.
    Erro comPrefixo(const std::string& prefixo) const { return Erro(prefixo + texto_, id_); }

private:
    Erro(std::string texto, std::shared_ptr<const char> id) : texto_(std::move(texto)), id_(std::move(id)) {}
    std::string texto_;
    std::shared_ptr<const char> id_;
};

// The plain-text error used for messages that reach the page unchanged.
inline Erro errSimples(std::string texto) { return Erro::simples(std::move(texto)); }

// A value or an error.
template <class T>
class [[nodiscard]] Resultado {
public:
    Resultado(T valor) : v_(std::in_place_index<0>, std::move(valor)) {}
    Resultado(Erro erro) : v_(std::in_place_index<1>, std::move(erro)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& valor() { assert(ok()); return std::get<0>(v_); }
    const T& valor() const { assert(ok()); return std::get<0>(v_); }
    T& operator*() { return valor(); }
    const T& operator*() const { return valor(); }
    T* operator->() { return &valor(); }
    const T* operator->() const { return &valor(); }
    const Erro& erro() const { assert(!ok()); return std::get<1>(v_); }

private:
    std::variant<T, Erro> v_;
};

// Success with no value, or an error.
template <>
class [[nodiscard]] Resultado<void> {
public:
    Resultado() = default;
    Resultado(Erro erro) : erro_(std::move(erro)), falhou_(true) {}

    bool ok() const { return !falhou_; }
    explicit operator bool() const { return ok(); }
    const Erro& erro() const { assert(falhou_); return erro_; }

private:
    Erro erro_ = Erro::simples("");
    bool falhou_ = false;
};

using Status = Resultado<void>;
