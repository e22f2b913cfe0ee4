#pragma once
// The voice relay's rooms and signals. A room is an in-game party; a member
// is a character, numbered by the character's id. A member counts as "in
// voice" while its launcher keeps asking for the room's state; "sair" takes it
// out until its launcher polls at the in-room pace again.
#include <cstdint>
#include <string_view>

#include "comum/resultado.hpp"
#include "servico/banco.hpp"
#include "servico/relogio.hpp"
#include "servico/respostas.hpp"

struct RegrasVoz {
    int64_t validadeSinalMs = 60'000;   // a signal not fetched by then is useless anyway
    int64_t presencaMs = 15'000;        // no poll for this long: the launcher is gone
    int64_t voltaMs = 4'000;            // two polls this close together: back in the room
    size_t limiteDados = 64 * 1024;
    int64_t pendentesPorMembro = 200;   // waiting signals one member may have sent
};

// Why a signal was refused.
extern const Erro errSemSala;          // the caller's character is in no party
extern const Erro errDestinoInvalido;  // the addressee is not another member of that party
extern const Erro errTipoInvalido;
extern const Erro errDadosGrandes;
extern const Erro errMuitosSinais;

class Voz {
public:
    Voz(Banco& banco, Relogio relogio, RegrasVoz regras = {})
        : banco_(banco), relogio_(std::move(relogio)), regras_(regras) {}

    Resultado<RespostaEstado> estado(int64_t contaId, int64_t desde);
    // Gives the new signal's id.
    Resultado<int64_t> sinal(int64_t contaId, int64_t para, std::string_view tipo, std::string_view dados);
    Status sair(int64_t contaId);

private:
    struct Membro { int64_t id = 0, grupo = 0, ultimoEstado = 0; bool fora = false; };
    Resultado<std::optional<Membro>> membroDaConta(int64_t contaId);
    Status marcarPresenca(Membro& eu, int64_t agora);

    Banco& banco_;
    Relogio relogio_;
    RegrasVoz regras_;
};
