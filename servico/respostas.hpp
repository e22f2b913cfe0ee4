#pragma once
// The JSON records the service writes and reads, each with its fields in
// wire order.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "comum/json.hpp"

// Any refused request: a short Portuguese reason for whoever reads it.
struct RespostaErro {
    bool OK = false;
    std::string Msg;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("ok", &RespostaErro::OK), json::campo("msg", &RespostaErro::Msg)};
    }
};

struct RespostaOk {
    bool OK = true;
    static constexpr auto camposJson() { return std::tuple{json::campo("ok", &RespostaOk::OK)}; }
};

struct RespostaStatus {
    bool Login = false;
    bool Game = false;
    int64_t Online = 0;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("login", &RespostaStatus::Login), json::campo("game", &RespostaStatus::Game),
                          json::campo("online", &RespostaStatus::Online)};
    }
};

struct RespostaLogin {
    bool OK = false;
    std::string Msg;
    std::string Conta;
    std::string Chave;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("ok", &RespostaLogin::OK), json::campo("msg", &RespostaLogin::Msg),
                          json::campo("conta", &RespostaLogin::Conta), json::campo("chave", &RespostaLogin::Chave)};
    }
};

struct RespostaSair {
    bool OK = false;
    bool ChaveInvalida = false;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("ok", &RespostaSair::OK),
                          json::campo("chave_invalida", &RespostaSair::ChaveInvalida)};
    }
};

struct AvisoAPI {
    int64_t ID = 0;
    std::string Tag;
    std::string Texto;
    bool Pessoal = false;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("id", &AvisoAPI::ID), json::campo("tag", &AvisoAPI::Tag),
                          json::campo("texto", &AvisoAPI::Texto), json::campo("pessoal", &AvisoAPI::Pessoal)};
    }
};

struct FarmAPI {
    int64_t ID = 0;
    std::string Personagem;
    int64_t Nivel = 0;
    bool Ativo = false;
    std::string Modo;
    std::string Relatorio;
    bool Vivo = false;
    int64_t HP = 0;
    int64_t MP = 0;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("id", &FarmAPI::ID),       json::campo("personagem", &FarmAPI::Personagem),
                          json::campo("nivel", &FarmAPI::Nivel), json::campo("ativo", &FarmAPI::Ativo),
                          json::campo("modo", &FarmAPI::Modo),   json::campo("relatorio", &FarmAPI::Relatorio),
                          json::campo("vivo", &FarmAPI::Vivo),   json::campo("hp", &FarmAPI::HP),
                          json::campo("mp", &FarmAPI::MP)};
    }
};

struct RespostaAvisos {
    bool OK = true;
    std::optional<std::string> Conta;
    std::optional<std::vector<AvisoAPI>> Avisos;
    std::optional<std::vector<FarmAPI>> Farm;
    bool ChaveInvalida = false;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("ok", &RespostaAvisos::OK), json::campo("conta", &RespostaAvisos::Conta),
                          json::campo("avisos", &RespostaAvisos::Avisos), json::campo("farm", &RespostaAvisos::Farm),
                          json::campo("chave_invalida", &RespostaAvisos::ChaveInvalida)};
    }
};

struct MembroVoz {
    int64_t ID = 0;
    std::string Nome;
    bool NaVoz = false;
    bool Eu = false;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("id", &MembroVoz::ID), json::campo("nome", &MembroVoz::Nome),
                          json::campo("na_voz", &MembroVoz::NaVoz), json::campo("eu", &MembroVoz::Eu)};
    }
};

struct SinalVoz {
    int64_t ID = 0;
    int64_t De = 0;
    std::string Tipo;
    std::string Dados;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("id", &SinalVoz::ID), json::campo("de", &SinalVoz::De),
                          json::campo("tipo", &SinalVoz::Tipo), json::campo("dados", &SinalVoz::Dados)};
    }
};

// `Sala` is the party's number: one party always comes as the same number.
struct RespostaEstado {
    bool OK = true;
    std::optional<int64_t> Sala;
    int64_t Eu = 0;
    std::vector<MembroVoz> Membros;
    std::vector<SinalVoz> Sinais;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("ok", &RespostaEstado::OK), json::campo("sala", &RespostaEstado::Sala),
                          json::campo("eu", &RespostaEstado::Eu), json::campo("membros", &RespostaEstado::Membros),
                          json::campo("sinais", &RespostaEstado::Sinais)};
    }
};

struct RespostaSinal {
    bool OK = true;
    int64_t ID = 0;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("ok", &RespostaSinal::OK), json::campo("id", &RespostaSinal::ID)};
    }
};

// The patch manifest. Game files and the launcher entry differ only in the
// launcher's Ed25519 signature of its bytes (null when unsigned).
struct ArqManifest {
    std::string Caminho;
    int64_t Tamanho = 0;
    std::string Sha256;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("caminho", &ArqManifest::Caminho), json::campo("tamanho", &ArqManifest::Tamanho),
                          json::campo("sha256", &ArqManifest::Sha256)};
    }
};

struct ArqLauncher {
    std::string Caminho;
    int64_t Tamanho = 0;
    std::string Sha256;
    std::optional<std::string> Assinatura;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("caminho", &ArqLauncher::Caminho), json::campo("tamanho", &ArqLauncher::Tamanho),
                          json::campo("sha256", &ArqLauncher::Sha256),
                          json::campo("assinatura", &ArqLauncher::Assinatura)};
    }
};

struct Manifest {
    std::string Versao;
    std::string LauncherVersao;
    std::optional<ArqLauncher> Launcher;
    std::vector<ArqManifest> Arquivos;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("versao", &Manifest::Versao),
                          json::campo("launcher_versao", &Manifest::LauncherVersao),
                          json::campo("launcher", &Manifest::Launcher), json::campo("arquivos", &Manifest::Arquivos)};
    }
};
