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
#include "comum/resultado.hpp"

struct arqManifest {
    std::string Caminho;  // relative to the game folder, "/" between folders
    int64_t Tamanho = 0;
    std::string Sha256;   // 64 lower-case hex digits; compared as exact text
    // Base64 Ed25519 signature of the file's bytes; only the launcher entry
    // carries one, and only launchers built with a public key look at it.
    std::string Assinatura;

    static constexpr auto camposJson() {
        return std::tuple{
            json::campo("caminho", &arqManifest::Caminho),
            json::campo("tamanho", &arqManifest::Tamanho),
            json::campo("sha256", &arqManifest::Sha256),
            json::campo("assinatura", &arqManifest::Assinatura),
        };
    }
};

struct manifest {
    std::string Versao;
    std::string LauncherVersao;
    std::optional<arqManifest> Launcher;  // none: no launcher is published
    std::vector<arqManifest> Arquivos;

    static constexpr auto camposJson() {
        return std::tuple{
            json::campo("versao", &manifest::Versao),
            json::campo("launcher_versao", &manifest::LauncherVersao),
            json::campo("launcher", &manifest::Launcher),
            json::campo("arquivos", &manifest::Arquivos),
        };
    }
};

inline constexpr int64_t limiteManifest = 8 * 1024 * 1024;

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
