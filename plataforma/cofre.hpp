#pragma once
// The user's secret store, which keeps the launcher's master key: the key that
// encrypts the account key in "launcher.json". Only the current user can read
// it back, so a settings file copied to another account or machine yields no key.
#include <memory>
#include <string>

#include "comum/resultado.hpp"

class Cofre {
public:
    // Bytes in a master key (AES-256).
    static constexpr size_t tamanhoChave = 32;

    virtual ~Cofre() = default;

    // The current user's master key. With `criar`, a missing one is first made
    // at random and stored. Errors: no store reachable, the store refused, or
    // (without `criar`) no key stored yet (`errSemChaveMestra`).
    // It may wait on the session's secret service, so never call it on the UI thread.
    virtual Resultado<std::string> chaveMestra(bool criar) = 0;
};

// Given when the store holds no master key and none was to be created.
inline const Erro errSemChaveMestra = Erro::sentinela("nenhuma chave mestra guardada");

