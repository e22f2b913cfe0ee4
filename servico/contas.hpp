#pragma once
// Accounts, their passwords and their keys.
//
// Passwords are kept only as PBKDF2-HMAC-SHA256 with a random salt per
// account. A login hands out a fresh random key; the database keeps only its
// SHA-256, so a copy of the database does not let anyone act as a player.
// Repeated failures for one account name lock that name for a while, and
// repeated failures from one client address lock that address, whatever
// names it tries.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comum/resultado.hpp"
#include "servico/banco.hpp"
#include "servico/pool_senhas.hpp"
#include "servico/relogio.hpp"

struct RegrasContas {
    int iteracoes = 600000;
    int falhasAteBloquear = 5;
    int falhasPorEnderecoAteBloquear = 20;  // one address may be many players behind one router
    int64_t bloqueioInicialMs = 60'000;        // doubles with every further failure
    int64_t bloqueioMaximoMs = 15 * 60'000;
    int64_t esquecerFalhasMs = 60 * 60'000;    // a quiet hour wipes the count
};

struct ContaDaChave {
    int64_t id = 0;
    std::string nome;
};

struct ResultadoLogin {
    enum class Tipo { aceito, recusado, bloqueado, ocupado };
    Tipo tipo = Tipo::recusado;
    std::string conta;   // as stored, when accepted
    std::string chave;   // in clear, only in this reply
};

class Contas {
public:
    // Without a pool, logins hash on the calling thread.
    Contas(Banco& banco, Relogio relogio, RegrasContas regras = {}, PoolSenhas* senhas = nullptr)
        : banco_(banco), relogio_(std::move(relogio)), regras_(regras), senhas_(senhas) {}

    Status criar(std::string_view nome, std::string_view senha);
    // Replaces the password and revokes every key of the account.
    Status trocarSenha(std::string_view nome, std::string_view senha);
    // `endereco` is the client's IP address (empty: not counted per address).
    Resultado<ResultadoLogin> entrar(std::string_view nome, std::string_view senha, std::string_view endereco = {});
    // The account that owns a key; none for an unknown or revoked key.
    Resultado<std::optional<ContaDaChave>> porChave(std::string_view chave);
    // Revokes one key; false when it was not valid.
    Resultado<bool> sair(std::string_view chave);
    // The id of an account by name (letter case ignored).
    Resultado<int64_t> idDe(std::string_view nome);

private:
    struct Senha { std::string sal, hash; int64_t iteracoes = 0; };
    Resultado<Senha> derivar(std::string_view senha);
    Resultado<bool> bloqueado(const std::string& nome, const std::string& endereco, int64_t agora);
    Status registrarFalhaDoNome(const std::string& nome, int64_t agora);
    Status registrarFalhaDoEndereco(const std::string& endereco, int64_t agora);
    Status registrarFalha(const char* sqlLer, const char* sqlGravar, const std::string& chave, int limite,
                          int64_t agora);

    Banco& banco_;
    Relogio relogio_;
    RegrasContas regras_;
    PoolSenhas* senhas_;
};

// Account names: 3 to 32 letters, digits, ".", "_" or "-".
bool nomeDeContaValido(std::string_view nome);
