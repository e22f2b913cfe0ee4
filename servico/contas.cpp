/*
 * Manages accounts in the database behind banco_. Creating an account or changing a password
 * stores a salted PBKDF2 hash made by derivar. entrar turns a correct password into a fresh random
 * key and stores only that key's SHA-256, so porChave and sair look keys up by hashing what the
 * client sends. Failed logins are counted per lower-cased name in tentativas and per address key
 * in tentativas_endereco; registrarFalha turns those counts into lock deadlines that bloqueado
 * reads. Database steps run under banco_.travar(), and entrar lets go of the lock only for the
 * slow hash.
 */
#include "servico/contas.hpp"

#include <algorithm>
#include <cctype>

#include "servico/cripto.hpp"
#include "servico/endereco.hpp"

namespace {

constexpr size_t tamanhoSal = 16;
constexpr size_t bytesDaChave = 32;  // 256 bits, sent as 64 hexadecimal digits

// Lower-cases each byte through unsigned char, so the failure count treats "Ana" and "ana" as one
// name.
std::string minusculas(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return r;
}

Status senhaAceitavel(std::string_view senha) {
    if (senha.size() < 6) return Erro::simples("a senha precisa de pelo menos 6 caracteres");
    if (senha.size() > 256) return Erro::simples("a senha passa de 256 bytes");
    return {};
}

}  // namespace

// Length is checked first, then every byte: "ab" fails on length and "a b c" fails on its spaces.
bool nomeDeContaValido(std::string_view nome) {
    if (nome.size() < 3 || nome.size() > 32) return false;
    return std::all_of(nome.begin(), nome.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-';
    });
}

// A new salt is drawn on every call, so the same password gives a different hash each time. The
// iteration count is stored beside the hash, and entrar verifies with that stored count, so a
// later change to regras_ still checks old hashes correctly.
Resultado<Contas::Senha> Contas::derivar(std::string_view senha) {
    auto sal = cripto::aleatorio(tamanhoSal);
    if (!sal) return sal.erro();
    auto hash = cripto::pbkdf2(senha, *sal, regras_.iteracoes);
    if (!hash) return hash.erro();
    return Senha{*sal, *hash, regras_.iteracoes};
}

Status Contas::criar(std::string_view nome, std::string_view senha) {
    if (!nomeDeContaValido(nome))
        return Erro::simples("nome de conta inválido: use de 3 a 32 letras, dígitos, '.', '_' ou '-'");
    // Both checks run before derivar, so bad input never pays for the slow hash.
    if (auto s = senhaAceitavel(senha); !s) return s;
    auto derivada = derivar(senha);
    if (!derivada) return derivada.erro();
    // The lock is taken only after derivation, so other requests are not held up while the
    // password is hashed.
    auto trava = banco_.travar();
    auto c = banco_.preparar("INSERT INTO contas(nome, sal, hash, iteracoes, criada_em) VALUES(?, ?, ?, ?, ?)");
    c.ligar(1, nome).ligarBlob(2, derivada->sal).ligarBlob(3, derivada->hash);
    c.ligar(4, derivada->iteracoes).ligar(5, relogio_());
    // Any failed insert gets this one message, and the underlying status is not passed on.
    if (auto s = c.executar(); !s) return Erro::simples("não consegui criar a conta (o nome já existe?)");
    return {};
}

Status Contas::trocarSenha(std::string_view nome, std::string_view senha) {
    if (auto s = senhaAceitavel(senha); !s) return s;
    auto derivada = derivar(senha);
    if (!derivada) return derivada.erro();
    auto trava = banco_.travar();
    // The update and the key deletion run in one transaction, so the new password and the
    // revocation of the account's keys are applied together.
    return banco_.transacao([&]() -> Status {
        auto c = banco_.preparar("UPDATE contas SET sal = ?, hash = ?, iteracoes = ? WHERE nome = ?");
        c.ligarBlob(1, derivada->sal).ligarBlob(2, derivada->hash).ligar(3, derivada->iteracoes).ligar(4, nome);
        if (auto s = c.executar(); !s) return s;
        // Zero changed rows means no account has that name; the error is returned before any key
        // is touched.
        if (banco_.alteracoes() == 0) return Erro::simples("conta não encontrada");
        auto r = banco_.preparar("DELETE FROM chaves WHERE conta_id = (SELECT id FROM contas WHERE nome = ?)");
        r.ligar(1, nome);
        return r.executar();
    });
}

Resultado<int64_t> Contas::idDe(std::string_view nome) {
    auto trava = banco_.travar();
    auto c = banco_.preparar("SELECT id FROM contas WHERE nome = ?");
    c.ligar(1, nome);
    if (c.proximaLinha()) return c.inteiro(0);
    if (auto s = c.status(); !s) return s.erro();
    return Erro::simples("conta não encontrada: " + std::string(nome));
}

Resultado<ResultadoLogin> Contas::entrar(std::string_view nome, std::string_view senha, std::string_view endereco) {
    // The place in the hash pool comes first: when it is full the attempt is
    // turned away before it is counted against the name or the address.
    std::optional<PoolSenhas::Vaga> vaga = senhas_ ? senhas_->reservar() : std::nullopt;
    // With a pool but no free place, the reply is ocupado before anything is read or counted.
    if (senhas_ && !vaga) return ResultadoLogin{ResultadoLogin::Tipo::ocupado, {}, {}};
    const std::string chaveNome = minusculas(nome);
    // An empty address gives an empty key, which bloqueado and registrarFalhaDoEndereco skip.
    const std::string chaveEndereco = endereco.empty() ? "" : chaveDeEndereco(endereco);
    // One clock reading serves the lock check, both failure records and the new key's creation
    // time.
    int64_t agora = relogio_();
    std::optional<ContaDaChave> conta;
    Senha guardada;
    {
        auto trava = banco_.travar();
        auto travado = bloqueado(chaveNome, chaveEndereco, agora);
        if (!travado) return travado.erro();
        // A locked name or address is refused without charging a further failure.
        if (*travado) return ResultadoLogin{ResultadoLogin::Tipo::bloqueado, {}, {}};
        auto c = banco_.preparar("SELECT id, nome, sal, hash, iteracoes FROM contas WHERE nome = ?");
        c.ligar(1, nome);
        if (c.proximaLinha()) {
            conta = ContaDaChave{c.inteiro(0), c.texto(1)};
            guardada = Senha{c.texto(2), c.texto(3), c.inteiro(4)};
        }
        if (auto s = c.status(); !s) return s.erro();
        // The attempt counts against the name before the password is
        // checked, so parallel guesses cannot all slip past its lock while
        // they hash; a success wipes the name's count again. The address is
        // charged only for real failures (many players may share it); the
        // pool's bound limits how many guesses can be in flight meanwhile.
        if (auto s = registrarFalhaDoNome(chaveNome, agora); !s) return s.erro();
    }
    // The slow hash runs outside the lock, and runs for unknown names too, so
    // the reply time does not tell which account names exist.
    if (!conta) guardada = Senha{std::string(tamanhoSal, '\0'), {}, regras_.iteracoes};
    auto hash = vaga ? vaga->pbkdf2(senha, guardada.sal, int(guardada.iteracoes))
                     : cripto::pbkdf2(senha, guardada.sal, int(guardada.iteracoes));
    if (!hash) return hash.erro();

    // The lock is taken again and held to the end of the call.
    auto trava = banco_.travar();
    if (!conta || !cripto::iguaisEmTempoConstante(*hash, guardada.hash)) {
        if (auto s = registrarFalhaDoEndereco(chaveEndereco, agora); !s) return s.erro();
        return ResultadoLogin{ResultadoLogin::Tipo::recusado, {}, {}};
    }
    // 32 random bytes become 64 hex digits, which is the length porChave and sair require.
    auto chave = cripto::aleatorio(bytesDaChave);
    if (!chave) return chave.erro();
    ResultadoLogin r{ResultadoLogin::Tipo::aceito, conta->nome, cripto::hex(*chave)};
    // The address keeps its count: one good account must not let its owner
    // guess at others from the same address without limit.
    Status s = banco_.transacao([&]() -> Status {
        auto limpa = banco_.preparar("DELETE FROM tentativas WHERE nome = ?");
        limpa.ligar(1, chaveNome);
        if (auto st = limpa.executar(); !st) return st;
        auto c = banco_.preparar("INSERT INTO chaves(hash, conta_id, criada_em) VALUES(?, ?, ?)");
        // Only the SHA-256 of the hex text is stored; the clear key leaves the service only in r.
        c.ligar(1, cripto::sha256Hex(r.chave)).ligar(2, conta->id).ligar(3, agora);
        return c.executar();
    });
    if (!s) return s.erro();
    return r;
}

// The caller must hold the lock. A deadline is strict: with bloqueada_ate 1000, agora 999 is
// locked and agora 1000 is free. The zero written below the limit never locks.
Resultado<bool> Contas::bloqueado(const std::string& nome, const std::string& endereco, int64_t agora) {
    auto t = banco_.preparar("SELECT bloqueada_ate FROM tentativas WHERE nome = ?");
    t.ligar(1, nome);
    if (t.proximaLinha() && t.inteiro(0) > agora) return true;
    if (auto s = t.status(); !s) return s.erro();
    if (endereco.empty()) return false;
    auto e = banco_.preparar("SELECT bloqueada_ate FROM tentativas_endereco WHERE endereco = ?");
    e.ligar(1, endereco);
    if (e.proximaLinha() && e.inteiro(0) > agora) return true;
    if (auto s = e.status(); !s) return s.erro();
    return false;
}

Status Contas::registrarFalhaDoNome(const std::string& nome, int64_t agora) {
    return registrarFalha(
        "SELECT falhas, ultima_falha FROM tentativas WHERE nome = ?",
        "INSERT INTO tentativas(nome, falhas, ultima_falha, bloqueada_ate) VALUES(?, ?, ?, ?) "
        "ON CONFLICT(nome) DO UPDATE SET falhas = excluded.falhas, ultima_falha = excluded.ultima_falha, "
        "bloqueada_ate = excluded.bloqueada_ate",
        nome, regras_.falhasAteBloquear, agora);
}

Status Contas::registrarFalhaDoEndereco(const std::string& endereco, int64_t agora) {
    if (endereco.empty()) return {};
    return registrarFalha(
        "SELECT falhas, ultima_falha FROM tentativas_endereco WHERE endereco = ?",
        "INSERT INTO tentativas_endereco(endereco, falhas, ultima_falha, bloqueada_ate) VALUES(?, ?, ?, ?) "
        "ON CONFLICT(endereco) DO UPDATE SET falhas = excluded.falhas, ultima_falha = excluded.ultima_falha, "
        "bloqueada_ate = excluded.bloqueada_ate",
        endereco, regras_.falhasPorEnderecoAteBloquear, agora);
}

// One more failure for a name or an address; from `limite` failures on, the
// lock lasts the initial while, doubled for every further failure.
Status Contas::registrarFalha(const char* sqlLer, const char* sqlGravar, const std::string& chave, int limite,
                              int64_t agora) {
    int64_t falhas = 0;
    auto t = banco_.preparar(sqlLer);
    t.ligar(1, chave);
    // A stored count is kept only if the last failure is younger than esquecerFalhasMs; otherwise
    // counting starts again at one.
    if (t.proximaLinha() && agora - t.inteiro(1) < regras_.esquecerFalhasMs) falhas = t.inteiro(0);
    if (auto s = t.status(); !s) return s;
    ++falhas;
    // Below the limit, 0 is written as the deadline, which clears any earlier lock.
    int64_t bloqueadaAte = 0;
    if (falhas >= limite) {
        int64_t espera = regras_.bloqueioInicialMs;
        // With limite 5, 60 s initial and a 15 min cap: the fifth failure locks for 60 s and the
        // sixth for 120 s. The ninth doubles 480 s to 960 s, which is cut to 900 s. The loop stops
        // once the cap is reached, so long runs of failures do not keep doubling.
        for (int64_t i = limite; i < falhas && espera < regras_.bloqueioMaximoMs; ++i) espera *= 2;
        bloqueadaAte = agora + std::min(espera, regras_.bloqueioMaximoMs);
    }
    auto c = banco_.preparar(sqlGravar);
    c.ligar(1, chave).ligar(2, falhas).ligar(3, agora).ligar(4, bloqueadaAte);
    return c.executar();
}

Resultado<std::optional<ContaDaChave>> Contas::porChave(std::string_view chave) {
    std::optional<ContaDaChave> conta;
    // A key of any other length cannot come from entrar, so it finds no account and the database
    // is not queried.
    if (chave.size() != bytesDaChave * 2) return conta;
    auto trava = banco_.travar();
    auto c = banco_.preparar(
        "SELECT contas.id, contas.nome FROM chaves JOIN contas ON contas.id = chaves.conta_id WHERE chaves.hash = ?");
    c.ligar(1, cripto::sha256Hex(chave));
    if (c.proximaLinha()) conta = ContaDaChave{c.inteiro(0), c.texto(1)};
    if (auto s = c.status(); !s) return s.erro();
    return conta;
}

Resultado<bool> Contas::sair(std::string_view chave) {
    if (chave.size() != bytesDaChave * 2) return false;
    auto trava = banco_.travar();
    auto c = banco_.preparar("DELETE FROM chaves WHERE hash = ?");
    c.ligar(1, cripto::sha256Hex(chave));
    if (auto s = c.executar(); !s) return s.erro();
    // True only when a row was deleted, so a second logout with the same key gives false.
    return banco_.alteracoes() > 0;
}
