#pragma once
// The launcher API client: every call to "/launcher_api.php" goes through
// `chamarAPI`, which builds the request, adds the account key when one is
// stored, and decodes the first JSON value of the reply into the caller's record.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comum/http.hpp"
#include "comum/json.hpp"
#include "comum/resultado.hpp"

class Cofre;
struct Estado;

namespace sessao {

// Field names with their values; a std::map keeps the names in byte order.
using Formulario = std::map<std::string, std::vector<std::string>>;

// "application/x-www-form-urlencoded": name=value pairs joined by "&", every
// byte but A-Z a-z 0-9 - _ . ~ percent-encoded, a blank written as "+".
std::string codificarFormulario(const Formulario& form);

// The part of a reply that is read; a first value that runs past it fails to decode.
inline constexpr size_t limiteResposta = 1 << 20;

class ClienteAPI {
public:
    // `servico` is the web host's base address ("https://host", no path).
    ClienteAPI(std::string servico, http::Transporte& transporte, Estado& estado, Cofre& cofre)
        : servico_(http::semBarraFinal(std::move(servico))), transporte_(transporte), estado_(estado), cofre_(cofre) {}

    // One request: POST with the encoded form when one is given (even an
    // empty one), GET otherwise. The HTTP status is not looked at. Must not be
    // called with `travaConfig` held: reading the key takes it.
    template <class T>
    Status chamarAPI(const std::string& acao, const std::optional<Formulario>& form, T& destino) {
        auto corpo = pedir(acao, form);
        if (!corpo) return corpo.erro();
        return json::lerPrimeiro(*corpo, destino);
    }

    // The reply's body, at most `limiteResposta` bytes of it, whatever the status.
    Resultado<std::string> pedir(const std::string& acao, const std::optional<Formulario>& form);

    // The whole exchange, connection to last byte, must end within this.
    std::chrono::milliseconds limite{15000};

private:
    std::string servico_;
    http::Transporte& transporte_;
    Estado& estado_;
    Cofre& cofre_;
};

}  // namespace sessao
