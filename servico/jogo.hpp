#pragma once
// What the game side feeds into the service: notices, characters and their
// farm rows, parties and the servers' status. The admin commands write these;
// the launcher API reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comum/resultado.hpp"
#include "servico/banco.hpp"
#include "servico/relogio.hpp"
#include "servico/respostas.hpp"

// A change to one farm row; unset fields keep their value (or the default of a new row).
struct MudancaFarm {
    std::optional<bool> Ativo;
    std::optional<std::string> Modo;
    std::optional<std::string> Relatorio;
    std::optional<bool> Vivo;
    std::optional<int64_t> HP;
    std::optional<int64_t> MP;
};

class Jogo {
public:
    Jogo(Banco& banco, Relogio relogio) : banco_(banco), relogio_(std::move(relogio)) {}

    // Public when `contaId` is empty, else personal to that account. Gives the notice's number.
    Resultado<int64_t> publicarAviso(std::string_view tag, std::string_view texto, std::optional<int64_t> contaId);
    Status removerAviso(int64_t id);
    // The newest notices first: the public ones and, with an account, its personal ones.
    Resultado<std::vector<AvisoAPI>> avisos(std::optional<int64_t> contaId, int limite = 50);

    Resultado<int64_t> criarPersonagem(int64_t contaId, std::string_view nome, int64_t nivel);
    Status mudarNivel(std::string_view personagem, int64_t nivel);
    Status mudarFarm(std::string_view personagem, const MudancaFarm& m);
    Status removerFarm(std::string_view personagem);
    Resultado<std::vector<FarmAPI>> farm(int64_t contaId);

    // Puts a character into a party (created on first use), leaving any party it was in.
    Status entrarGrupo(std::string_view grupo, std::string_view personagem);
    // Takes a character out of its party; an emptied party is removed.
    Status sairGrupo(std::string_view personagem);

    Status mudarStatus(std::optional<bool> login, std::optional<bool> game, std::optional<int64_t> online);
    Resultado<RespostaStatus> status();

private:
    Resultado<int64_t> idPersonagem(std::string_view nome);
    Banco& banco_;
    Relogio relogio_;
};
