#pragma once
// Whether the service's login and game servers are up, for the page's header.
#include <chrono>
#include <string>

#include "base/tarefas.hpp"
#include "comum/http.hpp"
#include "comum/json_valor.hpp"

namespace ponte {
class Ponte;
}

inline constexpr std::chrono::milliseconds limiteStatus{8000};

struct OpcoesStatus {
    std::string endereco;                             // the status endpoint
    std::chrono::milliseconds limite = limiteStatus;  // the whole query, body included
    http::Transporte* transporte = nullptr;           // required
};

// One query. The reply's members (when the body is a JSON object) plus
// "ok": true; after any failure, only "ok": false.
json::Objeto buscarStatus(const OpcoesStatus& opcoes);

// The binding: every call runs its own query on a task of its own and ends in
// one page call "mostrarStatus(...)", in the order the queries finish.
void pedirStatus(ponte::Ponte& p, const OpcoesStatus& opcoes, const IniciarTarefa& iniciarTarefa);
