#pragma once
// The notice and farm watcher: polls "avisos", hands each good reply to the
// page's notice board, and raises balloons for new notices and for farming
// characters that stopped.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "comum/json.hpp"

namespace sessao {

struct Sessao;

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

// The "avisos" reply; absent lists and an absent account stay null for the page.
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

inline constexpr std::chrono::seconds pausaVisivel{15};
inline constexpr std::chrono::seconds pausaEscondida{60};

// Waits for the pause or a wake-up signal, whichever comes first.
using Esperar = std::function<void(std::chrono::seconds pausa)>;

// One poll.
void consultarAvisos(Sessao& s);

// One poll, then one pause chosen from the window's state as it begins.
void passoVigia(Sessao& s, const Esperar& esperar);

// The watcher's body: polls until `parar` is requested (the first poll at
// once); `esperar` must end early on that request too.
void vigiarAvisos(Sessao& s, const Esperar& esperar, std::stop_token parar);

// Starts the watcher on its own task, pausing on the wake-up queue.
void iniciarVigia(Sessao& s);

}  // namespace sessao
