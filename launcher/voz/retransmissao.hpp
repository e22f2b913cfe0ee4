#pragma once
// The relay between the page's voice script and the service's voice API.
// The page calls `vozChamar` with an action and text fields; one background
// task per call posts them with the account key and hands the decoded reply
// back to the page as "vozResposta(<action>,<reply>)", exactly once.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/tarefas.hpp"
#include "comum/http.hpp"
#include "comum/json_valor.hpp"

namespace voz {

using Campos = std::map<std::string, std::string>;

struct Retransmissao {
    std::string servico;                     // the service's base address, no trailing "/"
    http::Transporte* transporte = nullptr;  // required
    // The stored account key, when one is stored and can be read.
    std::function<std::optional<std::string>()> lerChave;
    std::chrono::milliseconds limite{10000};
    size_t limiteCorpo = 1048576;
    // Starts the call's background task.
    IniciarTarefa lancar;
};

// Fields as a form: names in ascending byte order, UTF-8, percent-encoded,
// a plus sign for a blank.
std::string formulario(const Campos& campos);

// One call, on the calling thread: the reply object for the page, `ok` false
// when no usable JSON object came back, with `status` whenever an HTTP
// answer arrived.
json::Objeto chamarVoz(const Retransmissao& r, const std::string& acao, const Campos& campos);

// The `vozChamar` binding: returns at once; `enviar` later gets the page call
// from the background task.
void vozChamar(const Retransmissao& r, const std::function<void(std::string)>& enviar, std::string acao,
               Campos campos);

}  // namespace voz
