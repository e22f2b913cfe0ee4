#pragma once
// Writing JSON replies and reading what every API request carries.
#include <httplib.h>

#include <optional>
#include <string>

#include "comum/json.hpp"
#include "comum/formulario.hpp"
#include "servico/respostas.hpp"

template <class T>
void responderJson(httplib::Response& res, int status, const T& corpo) {
    res.status = status;
    // Replies may carry a fresh key; no cache along the way may keep them.
    res.set_header("Cache-Control", "no-store");
    res.set_content(json::escrever(corpo), "application/json; charset=utf-8");
}

inline void responderErro(httplib::Response& res, int status, std::string msg) {
    responderJson(res, status, RespostaErro{false, std::move(msg)});
}

// The X-Chave header: empty when absent or blank; an error when repeated.
inline Resultado<std::string> chaveDoPedido(const httplib::Request& req) {
    if (req.get_header_value_count("X-Chave") > 1) return Erro::simples("cabeçalho X-Chave repetido");
    return req.get_header_value("X-Chave");
}

// The fields of a POST body. A non-empty body must be a form.
inline Resultado<Campos> camposDoCorpo(const httplib::Request& req) {
    if (req.body.empty()) return Campos{};
    const std::string tipo = req.get_header_value("Content-Type");
    if (tipo.rfind("application/x-www-form-urlencoded", 0) != 0)
        return Erro::simples("o corpo precisa ser application/x-www-form-urlencoded");
    return lerFormulario(req.body);
}

// A whole decimal number of at least 0 (ids and signal counters).
inline std::optional<int64_t> numeroNaoNegativo(const std::string& texto) {
    if (texto.empty() || texto.size() > 18) return std::nullopt;
    int64_t n = 0;
    for (char c : texto) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}
