/*
 * Keeps voice rooms in the database. Each public call takes the database lock and finds the
 * account's latest party membership before doing anything else. `estado` records the poll as
 * presence, then lists the party's members with an in-voice flag and the signals addressed to the
 * caller after a given id. `sinal` checks type, size and addressee, then in one transaction prunes
 * expired signals, enforces the per-sender limit and inserts. `sair` marks the member out of voice
 * and drops the signals waiting for it.
 */
#include "servico/voz.hpp"

#include <optional>

const Erro errSemSala = Erro::sentinela("o personagem não está em grupo nenhum");
const Erro errDestinoInvalido = Erro::sentinela("o destino não é outro membro da mesma sala");
const Erro errTipoInvalido = Erro::sentinela("tipo de sinal desconhecido");
const Erro errDadosGrandes = Erro::sentinela("dados do sinal grandes demais");
const Erro errMuitosSinais = Erro::sentinela("sinais demais esperando entrega");

Resultado<std::optional<Voz::Membro>> Voz::membroDaConta(int64_t contaId) {
    // An account may own several characters; the one that joined a party last
    // is the one being played.
    auto c = banco_.preparar(
        "SELECT m.personagem_id, m.grupo_id, m.ultimo_estado, m.fora_da_voz FROM membros m "
        "JOIN personagens p ON p.id = m.personagem_id WHERE p.conta_id = ? "
        "ORDER BY m.entrou_em DESC, m.personagem_id DESC LIMIT 1");
    c.ligar(1, contaId);
    std::optional<Membro> m;
    if (c.proximaLinha()) m = Membro{c.inteiro(0), c.inteiro(1), c.inteiro(2), c.inteiro(3) != 0};
    // The cursor's status is checked after reading, so a failed step is not taken for "no
    // membership".
    if (auto s = c.status(); !s) return s.erro();
    return m;
}

Status Voz::marcarPresenca(Membro& eu, int64_t agora) {
    // A launcher that left the voice room still polls, but slowly; once it
    // polls at the in-room pace again its player has come back.
    if (eu.fora && agora - eu.ultimoEstado <= regras_.voltaMs) eu.fora = false;
    // Stored after the comparison, so the next poll is measured from this one.
    eu.ultimoEstado = agora;
    auto c = banco_.preparar("UPDATE membros SET ultimo_estado = ?, fora_da_voz = ? WHERE personagem_id = ?");
    c.ligar(1, agora).ligar(2, int64_t(eu.fora)).ligar(3, eu.id);
    return c.executar();
}

Resultado<RespostaEstado> Voz::estado(int64_t contaId, int64_t desde) {
    const int64_t agora = relogio_();
    auto trava = banco_.travar();
    auto eu = membroDaConta(contaId);
    if (!eu) return eu.erro();
    RespostaEstado r;
    // No membership: an OK reply with no room and empty lists.
    if (!*eu) return r;
    Membro& m = **eu;
    if (auto s = marcarPresenca(m, agora); !s) return s.erro();
    r.Sala = m.grupo;
    r.Eu = m.id;

    auto membros = banco_.preparar(
        "SELECT p.id, p.nome, m.ultimo_estado, m.fora_da_voz FROM membros m "
        "JOIN personagens p ON p.id = m.personagem_id WHERE m.grupo_id = ? ORDER BY m.entrou_em, p.id");
    membros.ligar(1, m.grupo);
    while (membros.proximaLinha()) {
        // With `presencaMs` 15000, a member last seen at 100000 is out of voice at 116000 (16000
        // apart); the caller, just marked, depends only on its out-of-voice flag.
        bool naVoz = membros.inteiro(3) == 0 && agora - membros.inteiro(2) <= regras_.presencaMs;
        r.Membros.push_back({membros.inteiro(0), membros.texto(1), naVoz, membros.inteiro(0) == m.id});
    }
    if (auto s = membros.status(); !s) return s.erro();

    auto sinais = banco_.preparar(
        "SELECT id, de, tipo, dados FROM sinais WHERE para = ? AND grupo_id = ? AND id > ? AND criado_em > ? "
        "ORDER BY id");
    // `desde` is the last signal id the caller already has; signals past their validity are
    // skipped even before they are deleted.
    sinais.ligar(1, m.id).ligar(2, m.grupo).ligar(3, desde).ligar(4, agora - regras_.validadeSinalMs);
    while (sinais.proximaLinha())
        r.Sinais.push_back({sinais.inteiro(0), sinais.inteiro(1), sinais.texto(2), sinais.texto(3)});
    if (auto s = sinais.status(); !s) return s.erro();
    return r;
}

Resultado<int64_t> Voz::sinal(int64_t contaId, int64_t para, std::string_view tipo, std::string_view dados) {
    // Checks that need no database run before the lock is taken.
    if (tipo != "offer" && tipo != "answer" && tipo != "ice" && tipo != "bye") return errTipoInvalido;
    if (dados.size() > regras_.limiteDados) return errDadosGrandes;
    const int64_t agora = relogio_();
    auto trava = banco_.travar();
    auto eu = membroDaConta(contaId);
    if (!eu) return eu.erro();
    if (!*eu) return errSemSala;
    const Membro& m = **eu;
    // A member cannot signal itself.
    if (para == m.id) return errDestinoInvalido;
    auto destino = banco_.preparar("SELECT 1 FROM membros WHERE personagem_id = ? AND grupo_id = ?");
    destino.ligar(1, para).ligar(2, m.grupo);
    bool mesmaSala = destino.proximaLinha();
    if (auto s = destino.status(); !s) return s.erro();
    // The addressee must be in the caller's party right now, not just any member.
    if (!mesmaSala) return errDestinoInvalido;

    int64_t id = 0;
    Status s = banco_.transacao([&]() -> Status {
        // Expired signals of every room go here, so the table is pruned only when someone sends.
        auto velhos = banco_.preparar("DELETE FROM sinais WHERE criado_em <= ?");
        velhos.ligar(1, agora - regras_.validadeSinalMs);
        if (auto st = velhos.executar(); !st) return st;
        auto conta = banco_.preparar("SELECT COUNT(*) FROM sinais WHERE de = ?");
        conta.ligar(1, m.id);
        int64_t pendentes = conta.proximaLinha() ? conta.inteiro(0) : 0;
        if (auto st = conta.status(); !st) return st;
        // Counted after pruning, so only live signals count: with the default 200, a sender with
        // 200 waiting is refused.
        if (pendentes >= regras_.pendentesPorMembro) return errMuitosSinais;
        auto novo = banco_.preparar(
            "INSERT INTO sinais(grupo_id, de, para, tipo, dados, criado_em) VALUES(?, ?, ?, ?, ?, ?)");
        novo.ligar(1, m.grupo).ligar(2, m.id).ligar(3, para).ligar(4, tipo).ligar(5, dados).ligar(6, agora);
        if (auto st = novo.executar(); !st) return st;
        // Read with the lock still held, so no other insert through this service can come between.
        id = banco_.ultimoId();
        return {};
    });
    if (!s) return s.erro();
    return id;
}

Status Voz::sair(int64_t contaId) {
    auto trava = banco_.travar();
    auto eu = membroDaConta(contaId);
    if (!eu) return eu.erro();
    // No membership means nothing to leave, and that counts as success.
    if (!*eu) return {};
    const int64_t id = (*eu)->id;
    return banco_.transacao([&]() -> Status {
        auto fora = banco_.preparar("UPDATE membros SET fora_da_voz = 1 WHERE personagem_id = ?");
        fora.ligar(1, id);
        if (auto s = fora.executar(); !s) return s;
        // Signals this member sent stay until they expire or are fetched.
        auto limpa = banco_.preparar("DELETE FROM sinais WHERE para = ?");
        limpa.ligar(1, id);
        return limpa.executar();
    });
}
