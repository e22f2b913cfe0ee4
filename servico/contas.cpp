#include "servico/contas.hpp"

#include <algorithm>
#include <cctype>

#include "servico/cripto.hpp"

namespace {

constexpr size_t tamanhoSal = 16;
constexpr size_t bytesDaChave = 32;  // 256 bits, sent as 64 hexadecimal digits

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

bool nomeDeContaValido(std::string_view nome) {
    if (nome.size() < 3 || nome.size() > 32) return false;
    return std::all_of(nome.begin(), nome.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-';
    });
}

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
    if (auto s = senhaAceitavel(senha); !s) return s;
    auto derivada = derivar(senha);
    if (!derivada) return derivada.erro();
    auto trava = banco_.travar();
    auto c = banco_.preparar("INSERT INTO contas(nome, sal, hash, iteracoes, criada_em) VALUES(?, ?, ?, ?, ?)");
    c.ligar(1, nome).ligarBlob(2, derivada->sal).ligarBlob(3, derivada->hash);
    c.ligar(4, derivada->iteracoes).ligar(5, relogio_());
    if (auto s = c.executar(); !s) return Erro::simples("não consegui criar a conta (o nome já existe?)");
    return {};
}

Status Contas::trocarSenha(std::string_view nome, std::string_view senha) {
    if (auto s = senhaAceitavel(senha); !s) return s;
    auto derivada = derivar(senha);
    if (!derivada) return derivada.erro();
    auto trava = banco_.travar();
    return banco_.transacao([&]() -> Status {
        auto c = banco_.preparar("UPDATE contas SET sal = ?, hash = ?, iteracoes = ? WHERE nome = ?");
        c.ligarBlob(1, derivada->sal).ligarBlob(2, derivada->hash).ligar(3, derivada->iteracoes).ligar(4, nome);
        if (auto s = c.executar(); !s) return s;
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

Resultado<ResultadoLogin> Contas::entrar(std::string_view nome, std::string_view senha) {
    const std::string chaveTentativa = minusculas(nome);
    int64_t agora = relogio_();
    std::optional<ContaDaChave> conta;
    Senha guardada;
    {
        auto trava = banco_.travar();
        auto t = banco_.preparar("SELECT bloqueada_ate FROM tentativas WHERE nome = ?");
        t.ligar(1, chaveTentativa);
        if (t.proximaLinha() && t.inteiro(0) > agora) return ResultadoLogin{ResultadoLogin::Tipo::bloqueado, {}, {}};
        if (auto s = t.status(); !s) return s.erro();
        auto c = banco_.preparar("SELECT id, nome, sal, hash, iteracoes FROM contas WHERE nome = ?");
        c.ligar(1, nome);
        if (c.proximaLinha()) {
            conta = ContaDaChave{c.inteiro(0), c.texto(1)};
            guardada = Senha{c.texto(2), c.texto(3), c.inteiro(4)};
        }
        if (auto s = c.status(); !s) return s.erro();
        // The attempt counts as a failure before the password is checked, so
        // parallel guesses cannot all slip past the lock while they hash; a
        // success wipes the count again.
        if (auto s = registrarFalha(chaveTentativa, agora); !s) return s.erro();
    }
    // The slow hash runs outside the lock, and runs for unknown names too, so
    // the reply time does not tell which account names exist.
    if (!conta) guardada = Senha{std::string(tamanhoSal, '\0'), {}, regras_.iteracoes};
    auto hash = cripto::pbkdf2(senha, guardada.sal, int(guardada.iteracoes));
    if (!hash) return hash.erro();

    auto trava = banco_.travar();
    if (!conta || !cripto::iguaisEmTempoConstante(*hash, guardada.hash))
        return ResultadoLogin{ResultadoLogin::Tipo::recusado, {}, {}};
    auto chave = cripto::aleatorio(bytesDaChave);
    if (!chave) return chave.erro();
    ResultadoLogin r{ResultadoLogin::Tipo::aceito, conta->nome, cripto::hex(*chave)};
    Status s = banco_.transacao([&]() -> Status {
        auto limpa = banco_.preparar("DELETE FROM tentativas WHERE nome = ?");
        limpa.ligar(1, chaveTentativa);
        if (auto st = limpa.executar(); !st) return st;
        auto c = banco_.preparar("INSERT INTO chaves(hash, conta_id, criada_em) VALUES(?, ?, ?)");
        c.ligar(1, cripto::sha256Hex(r.chave)).ligar(2, conta->id).ligar(3, agora);
        return c.executar();
    });
    if (!s) return s.erro();
    return r;
}

Status Contas::registrarFalha(const std::string& chaveTentativa, int64_t agora) {
    int64_t falhas = 0;
    auto t = banco_.preparar("SELECT falhas, ultima_falha FROM tentativas WHERE nome = ?");
    t.ligar(1, chaveTentativa);
    if (t.proximaLinha() && agora - t.inteiro(1) < regras_.esquecerFalhasMs) falhas = t.inteiro(0);
    if (auto s = t.status(); !s) return s;
    ++falhas;
    int64_t bloqueadaAte = 0;
    if (falhas >= regras_.falhasAteBloquear) {
        int64_t espera = regras_.bloqueioInicialMs;
        for (int64_t i = regras_.falhasAteBloquear; i < falhas && espera < regras_.bloqueioMaximoMs; ++i) espera *= 2;
        bloqueadaAte = agora + std::min(espera, regras_.bloqueioMaximoMs);
    }
    auto c = banco_.preparar(
        "INSERT INTO tentativas(nome, falhas, ultima_falha, bloqueada_ate) VALUES(?, ?, ?, ?) "
        "ON CONFLICT(nome) DO UPDATE SET falhas = excluded.falhas, ultima_falha = excluded.ultima_falha, "
        "bloqueada_ate = excluded.bloqueada_ate");
    c.ligar(1, chaveTentativa).ligar(2, falhas).ligar(3, agora).ligar(4, bloqueadaAte);
    return c.executar();
}

Resultado<std::optional<ContaDaChave>> Contas::porChave(std::string_view chave) {
    std::optional<ContaDaChave> conta;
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
    return banco_.alteracoes() > 0;
}
