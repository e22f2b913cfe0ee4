#pragma once
// The patch manifest, the one GET every patch request uses (`pedir`), and the
// address of each file of the patch area (`urlArquivo`).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "comum/http.hpp"
#include "comum/json.hpp"
#include "comum/manifest.hpp"
#include "comum/resultado.hpp"

// Where patch requests go, through which transport, and how long each may
// take as a whole.
struct ClientePatch {
    std::string base;                        // the service's base address
    http::Transporte* transporte = nullptr;  // required
    std::chrono::milliseconds limite = std::chrono::minutes(30);
    // A request that receives nothing for this long is a failed try.
    std::chrono::seconds limiteSemDados = std::chrono::seconds(60);
    std::function<int64_t()> segundosUnix = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    };
};

// Where the body of a 200 reply goes. `abrir` runs once, before any body
// byte; `receber` gets every chunk (at most `tamanhoBuffer` bytes). An error
// from either ends the request with that error.
struct CorpoPatch {
    std::function<Status()> abrir;
    std::function<Status(std::string_view)> receber;
    long tamanhoBuffer = 0;
};

// One GET through the patch client. Transport failures carry the HTTP
// client's text; a status other than 200 gives "servidor respondeu <code>"
// and never reaches `corpo`.
Status pedir(const ClientePatch& cliente, const std::string& endereco, CorpoPatch& corpo);

// Fetches "/patch/manifest.json?t=<unix seconds>" and decodes its first JSON
// value from at most 8 MiB of the body. A "null" document is an empty manifest.
Resultado<manifest> baixarManifest(const ClientePatch& cliente);

// "<base>/patch/arquivos/<escaped path>?v=<first 16 digest chars>".
std::string urlArquivo(const std::string& base, const std::string& caminho, int64_t tamanho, const std::string& sha256);
