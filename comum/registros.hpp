#pragma once
// The launcher API's replies, as the service writes them and the launcher
// reads them: one declaration for both ends, fields in wire order.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "comum/json.hpp"

// "login": the account's name and the key that identifies the player from
// then on, or a Portuguese reason in `Msg`.
struct respostaLogin {
    bool OK = false;
    std::string Msg;
    std::string Conta;
    std::string Chave;

    static constexpr auto camposJson() {
        return std::tuple{
            json::campo("ok", &respostaLogin::OK),
            json::campo("msg", &respostaLogin::Msg),
            json::campo("conta", &respostaLogin::Conta),
            json::campo("chave", &respostaLogin::Chave),
        };
    }
};

// "sair": `ChaveInvalida` says the key sent was no longer valid.
struct respostaSair {
    bool OK = false;
    bool ChaveInvalida = false;

    static constexpr auto camposJson() {
        return std::tuple{
            json::campo("ok", &respostaSair::OK),
            json::campo("chave_invalida", &respostaSair::ChaveInvalida),
        };
    }
};

struct avisoAPI {
    int64_t ID = 0;
    std::string Tag;
    std::string Texto;
    bool Pessoal = false;

    static constexpr auto camposJson() {
        return std::tuple{
            json::campo("id", &avisoAPI::ID),
            json::campo("tag", &avisoAPI::Tag),
            json::campo("texto", &avisoAPI::Texto),
            json::campo("pessoal", &avisoAPI::Pessoal),
        };
    }
};

struct farmAPI {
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
        return std::tuple{
            json::campo("id", &farmAPI::ID),
            json::campo("personagem", &farmAPI::Personagem),
            json::campo("nivel", &farmAPI::Nivel),
            json::campo("ativo", &farmAPI::Ativo),
            json::campo("modo", &farmAPI::Modo),
            json::campo("relatorio", &farmAPI::Relatorio),
            json::campo("vivo", &farmAPI::Vivo),
            json::campo("hp", &farmAPI::HP),
            json::campo("mp", &farmAPI::MP),
        };
    }
};

// "avisos"; absent lists and an absent account stay null for the page.
struct respostaAvisos {
    bool OK = false;
    std::optional<std::string> Conta;
    std::optional<std::vector<avisoAPI>> Avisos;
    std::optional<std::vector<farmAPI>> Farm;
    bool ChaveInvalida = false;

    static constexpr auto camposJson() {
        return std::tuple{
            json::campo("ok", &respostaAvisos::OK),
            json::campo("conta", &respostaAvisos::Conta),
            json::campo("avisos", &respostaAvisos::Avisos),
            json::campo("farm", &respostaAvisos::Farm),
            json::campo("chave_invalida", &respostaAvisos::ChaveInvalida),
        };
    }
};

// "/status.php".
struct respostaStatus {
    bool Login = false;
    bool Game = false;
    int64_t Online = 0;

    static constexpr auto camposJson() {
        return std::tuple{
            json::campo("login", &respostaStatus::Login),
            json::campo("game", &respostaStatus::Game),
            json::campo("online", &respostaStatus::Online),
        };
    }
};
