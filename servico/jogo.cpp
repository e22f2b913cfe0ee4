/*
 * Implements `Jogo` over `Banco`. Each public method takes the database lock with `travar()`,
 * prepares one or more statements, binds their parameters with `ligar`, and reports failure
 * through `Status` or `Resultado`. Text lengths and ranges are checked before the lock is taken.
 * The farm change, joining a party and leaving a party run their statements inside
 * `banco_.transacao`. `idPersonagem` takes no lock of its own; the methods that call it hold the
 * lock first.
 */
#include "servico/jogo.hpp"

namespace {

// Returns an empty (successful) `Status` when `t` fits; over the limit it builds a message such as
// "o texto passa de 1000 bytes".
Status textoCurto(std::string_view t, size_t limite, const char* nome) {
    if (t.size() > limite) return Erro::simples(std::string(nome) + " passa de " + std::to_string(limite) + " bytes");
    return {};
}

}  // namespace

Resultado<int64_t> Jogo::publicarAviso(std::string_view tag, std::string_view texto, std::optional<int64_t> contaId) {
    if (auto s = textoCurto(tag, 40, "a etiqueta"); !s) return s.erro();
    if (auto s = textoCurto(texto, 1000, "o texto"); !s) return s.erro();
    // Only the text must be non-empty; an empty tag is accepted.
    if (texto.empty()) return Erro::simples("o aviso precisa de um texto");
    auto trava = banco_.travar();
    auto c = banco_.preparar("INSERT INTO avisos(tag, texto, conta_id, criado_em) VALUES(?, ?, ?, ?)");
    c.ligar(1, tag).ligar(2, texto).ligar(3, contaId).ligar(4, relogio_());
    if (auto s = c.executar(); !s) return s.erro();
    // Read while `trava` is still held, so no other insert through this lock runs between the
    // insert and this id.
    return banco_.ultimoId();
}

Status Jogo::removerAviso(int64_t id) {
    auto trava = banco_.travar();
    auto c = banco_.preparar("DELETE FROM avisos WHERE id = ?");
    c.ligar(1, id);
    if (auto s = c.executar(); !s) return s;
    // A DELETE that matched no row still succeeds in SQL, so an unknown id is turned into an error
    // here.
    if (banco_.alteracoes() == 0) return Erro::simples("aviso não encontrado: " + std::to_string(id));
    return {};
}

Resultado<std::vector<AvisoAPI>> Jogo::avisos(std::optional<int64_t> contaId, int limite) {
    auto trava = banco_.travar();
    // A missing account binds NULL, and "conta_id = NULL" matches nothing, so
    // without a key only the public notices come back.
    auto c = banco_.preparar(
        "SELECT id, tag, texto, conta_id IS NOT NULL FROM avisos "
        "WHERE conta_id IS NULL OR conta_id = ? ORDER BY id DESC LIMIT ?");
    c.ligar(1, contaId).ligar(2, limite);
    // Column 3 is the expression `conta_id IS NOT NULL`, so each notice is marked personal when it
    // belongs to an account.
    std::vector<AvisoAPI> lista;
    while (c.proximaLinha()) lista.push_back({c.inteiro(0), c.texto(1), c.texto(2), c.inteiro(3) != 0});
    // `proximaLinha` stops both at the end of the rows and on an error; `status()` tells the two
    // apart.
    if (auto s = c.status(); !s) return s.erro();
    return lista;
}

Resultado<int64_t> Jogo::criarPersonagem(int64_t contaId, std::string_view nome, int64_t nivel) {
    // The limit counts bytes, not characters.
    if (nome.empty() || nome.size() > 32) return Erro::simples("o nome do personagem precisa de 1 a 32 bytes");
    auto trava = banco_.travar();
    auto c = banco_.preparar("INSERT INTO personagens(conta_id, nome, nivel) VALUES(?, ?, ?)");
    c.ligar(1, contaId).ligar(2, nome).ligar(3, nivel);
    // Every failure of the insert gets this one message; the database's own error text is not
    // passed on.
    if (auto s = c.executar(); !s) return Erro::simples("não consegui criar o personagem (o nome já existe?)");
    return banco_.ultimoId();
}

// Precondition: the caller holds `banco_`'s lock. Only the first matching row is used, and "no row
// with no error" becomes a not-found error.
Resultado<int64_t> Jogo::idPersonagem(std::string_view nome) {
    auto c = banco_.preparar("SELECT id FROM personagens WHERE nome = ?");
    c.ligar(1, nome);
    if (c.proximaLinha()) return c.inteiro(0);
    if (auto s = c.status(); !s) return s.erro();
    return Erro::simples("personagem não encontrado: " + std::string(nome));
}

Status Jogo::mudarNivel(std::string_view personagem, int64_t nivel) {
    auto trava = banco_.travar();
    auto c = banco_.preparar("UPDATE personagens SET nivel = ? WHERE nome = ?");
    c.ligar(1, nivel).ligar(2, personagem);
    if (auto s = c.executar(); !s) return s;
    if (banco_.alteracoes() == 0) return Erro::simples("personagem não encontrado: " + std::string(personagem));
    return {};
}

Status Jogo::mudarFarm(std::string_view personagem, const MudancaFarm& m) {
    // All checks run before the lock is taken, so a refused change never touches the database.
    if (m.Modo) if (auto s = textoCurto(*m.Modo, 40, "o modo"); !s) return s;
    if (m.Relatorio) if (auto s = textoCurto(*m.Relatorio, 200, "o relatório"); !s) return s;
    // Each of HP and MP that is given must lie in 0..100; for example HP 101 or MP -1 is refused,
    // while an unset value passes.
    for (auto v : {m.HP, m.MP})
        if (v && (*v < 0 || *v > 100)) return Erro::simples("HP e MP vão de 0 a 100");
    auto trava = banco_.travar();
    // The character is looked up under the lock but outside the transaction; an unknown name ends
    // the call before anything is written.
    auto id = idPersonagem(personagem);
    if (!id) return id.erro();
    return banco_.transacao([&]() -> Status {
        // Gives the UPDATE below a row to change on first use, with the defaults: inactive, empty
        // mode and report, alive, HP and MP at 100.
        auto novo = banco_.preparar(
            "INSERT OR IGNORE INTO farm(personagem_id, ativo, modo, relatorio, vivo, hp, mp) "
            "VALUES(?, 0, '', '', 1, 100, 100)");
        novo.ligar(1, *id);
        if (auto s = novo.executar(); !s) return s;
        // COALESCE keeps the stored value wherever the change leaves a field unset (NULL).
        auto c = banco_.preparar(
            "UPDATE farm SET ativo = COALESCE(?, ativo), modo = COALESCE(?, modo), "
            "relatorio = COALESCE(?, relatorio), vivo = COALESCE(?, vivo), hp = COALESCE(?, hp), "
            "mp = COALESCE(?, mp) WHERE personagem_id = ?");
        // Turns an optional bool into 1, 0 or empty; an empty value binds NULL, the same way
        // `contaId` does in `avisos`, so COALESCE keeps the stored field.
        auto opcional = [](const std::optional<bool>& b) -> std::optional<int64_t> {
            if (!b) return std::nullopt;
            return *b ? 1 : 0;
        };
        c.ligar(1, opcional(m.Ativo));
        // The text fields are bound as NULL explicitly when unset.
        if (m.Modo) c.ligar(2, *m.Modo); else c.ligarNulo(2);
        if (m.Relatorio) c.ligar(3, *m.Relatorio); else c.ligarNulo(3);
        // HP and MP are bound as optionals, so an unset one binds NULL and keeps its stored value.
        c.ligar(4, opcional(m.Vivo)).ligar(5, m.HP).ligar(6, m.MP).ligar(7, *id);
        return c.executar();
    });
}

Status Jogo::removerFarm(std::string_view personagem) {
    auto trava = banco_.travar();
    auto id = idPersonagem(personagem);
    if (!id) return id.erro();
    auto c = banco_.preparar("DELETE FROM farm WHERE personagem_id = ?");
    c.ligar(1, *id);
    // Unlike `removerAviso`, deleting a farm row that does not exist still succeeds.
    return c.executar();
}

Resultado<std::vector<FarmAPI>> Jogo::farm(int64_t contaId) {
    auto trava = banco_.travar();
    auto c = banco_.preparar(
        "SELECT p.id, p.nome, p.nivel, f.ativo, f.modo, f.relatorio, f.vivo, f.hp, f.mp "
        "FROM farm f JOIN personagens p ON p.id = f.personagem_id WHERE p.conta_id = ? ORDER BY p.id");
    c.ligar(1, contaId);
    std::vector<FarmAPI> lista;
    while (c.proximaLinha()) {
        // The field order follows the SELECT columns; `ativo` and `vivo` are stored as integers
        // and read back as bools.
        lista.push_back({c.inteiro(0), c.texto(1), c.inteiro(2), c.inteiro(3) != 0, c.texto(4), c.texto(5),
                         c.inteiro(6) != 0, c.inteiro(7), c.inteiro(8)});
    }
    if (auto s = c.status(); !s) return s.erro();
    return lista;
}

Status Jogo::entrarGrupo(std::string_view grupo, std::string_view personagem) {
    // The party name is measured in bytes.
    if (grupo.empty() || grupo.size() > 32) return Erro::simples("o nome do grupo precisa de 1 a 32 bytes");
    auto trava = banco_.travar();
    auto id = idPersonagem(personagem);
    if (!id) return id.erro();
    Status s = banco_.transacao([&]() -> Status {
        // Creates the party the first time its name is used; a name already present is left as it
        // is.
        auto g = banco_.preparar("INSERT OR IGNORE INTO grupos(nome) VALUES(?)");
        g.ligar(1, grupo);
        if (auto st = g.executar(); !st) return st;
        // Signals waiting for this character belong to the room it leaves.
        auto limpa = banco_.preparar("DELETE FROM sinais WHERE para = ?");
        limpa.ligar(1, *id);
        if (auto st = limpa.executar(); !st) return st;
        auto m = banco_.preparar(
            "INSERT OR REPLACE INTO membros(personagem_id, grupo_id, entrou_em) "
            "SELECT ?, id, ? FROM grupos WHERE nome = ?");
        // The SELECT takes the party's id by name, just created or already there; `entrou_em` is
        // the clock's time when the character joins.
        m.ligar(1, *id).ligar(2, relogio_()).ligar(3, grupo);
        return m.executar();
    });
    // A failed join stops here, so the cleanup below runs only after a successful transaction.
    if (!s) return s;
    // Runs outside the transaction but still under the lock; it removes the party the character
    // may have left once that party has no members.
    auto vazios = banco_.preparar("DELETE FROM grupos WHERE id NOT IN (SELECT grupo_id FROM membros)");
    return vazios.executar();
}

Status Jogo::sairGrupo(std::string_view personagem) {
    auto trava = banco_.travar();
    auto id = idPersonagem(personagem);
    if (!id) return id.erro();
    return banco_.transacao([&]() -> Status {
        auto m = banco_.preparar("DELETE FROM membros WHERE personagem_id = ?");
        m.ligar(1, *id);
        if (auto s = m.executar(); !s) return s;
        // No membership row means the character was in no party, and this is reported as an error
        // from inside the transaction.
        if (banco_.alteracoes() == 0) return Erro::simples("o personagem não está em grupo nenhum");
        auto limpa = banco_.preparar("DELETE FROM sinais WHERE para = ?");
        limpa.ligar(1, *id);
        if (auto s = limpa.executar(); !s) return s;
        // Here the empty-party cleanup is part of the transaction, unlike in `entrarGrupo`.
        auto vazios = banco_.preparar("DELETE FROM grupos WHERE id NOT IN (SELECT grupo_id FROM membros)");
        return vazios.executar();
    });
}

Status Jogo::mudarStatus(std::optional<bool> login, std::optional<bool> game, std::optional<int64_t> online) {
    // `status()` takes the lock itself, so the current values are read before `travar` is called
    // here.
    auto atual = status();
    if (!atual) return atual.erro();
    auto trava = banco_.travar();
    // The status is a single row with id 1; a field not given keeps its current value. For
    // example, `login=true` with the others unset writes login 1 and copies `game` and `online`
    // from the row read above.
    auto c = banco_.preparar("INSERT OR REPLACE INTO status(id, login, game, online) VALUES(1, ?, ?, ?)");
    c.ligar(1, int64_t(login.value_or(atual->Login))).ligar(2, int64_t(game.value_or(atual->Game)));
    c.ligar(3, online.value_or(atual->Online));
    return c.executar();
}

Resultado<RespostaStatus> Jogo::status() {
    auto trava = banco_.travar();
    auto c = banco_.preparar("SELECT login, game, online FROM status WHERE id = 1");
    RespostaStatus r;
    // With no row stored yet, the default-built `RespostaStatus` is returned.
    if (c.proximaLinha()) r = {c.inteiro(0) != 0, c.inteiro(1) != 0, c.inteiro(2)};
    if (auto s = c.status(); !s) return s.erro();
    return r;
}
