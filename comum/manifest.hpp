#pragma once
// The patch manifest as the service publishes it and the launcher reads it.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "comum/json.hpp"

// One file of the game client.
struct arqManifest {
    std::string Caminho;  // relative to the game folder, "/" between folders
    int64_t Tamanho = 0;
    std::string Sha256;   // 64 lower-case hex digits; compared as exact text

    static constexpr auto camposJson() {
        return std::tuple{
            json::campo("caminho", &arqManifest::Caminho),
            json::campo("tamanho", &arqManifest::Tamanho),
            json::campo("sha256", &arqManifest::Sha256),
        };
    }
};

// The newest launcher program: a game file's fields plus the base64 Ed25519
// signature of its bytes (null when it was published unsigned).
struct arqLauncher {
    std::string Caminho;
    int64_t Tamanho = 0;
    std::string Sha256;
    std::optional<std::string> Assinatura;

    static constexpr auto camposJson() {
        return std::tuple{
            json::campo("caminho", &arqLauncher::Caminho),
            json::campo("tamanho", &arqLauncher::Tamanho),
            json::campo("sha256", &arqLauncher::Sha256),
            json::campo("assinatura", &arqLauncher::Assinatura),
        };
    }
};

struct manifest {
    std::string Versao;
    std::string LauncherVersao;
    std::optional<arqLauncher> Launcher;  // none: no launcher is published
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

// The largest manifest a launcher reads; a longer document fails to decode.
inline constexpr int64_t limiteManifest = 8 * 1024 * 1024;
