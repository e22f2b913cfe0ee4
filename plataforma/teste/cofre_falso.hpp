#pragma once
// An in-memory secret store: holds one master key or none, or fails every
// call (as a session without a secret service does). Counts its calls.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "plataforma/cofre.hpp"

class CofreFalso : public Cofre {
public:
    explicit CofreFalso(std::string chave = std::string(Cofre::tamanhoChave, 'k')) : chave_(std::move(chave)) {}

    Resultado<std::string> chaveMestra(bool criar) override {
        ++chamadas;
        std::lock_guard l(m_);
        if (falha) return *falha;
        if (chave_.empty()) {
            if (!criar) return errSemChaveMestra;
            chave_ = std::string(Cofre::tamanhoChave, 'n');
        }
        return chave_;
    }

    void semServico() {
        std::lock_guard l(m_);
        falha = Erro::simples("The name org.freedesktop.secrets was not provided by any .service files");
    }

    std::atomic<int> chamadas{0};

private:
    std::mutex m_;
    std::optional<Erro> falha;
    std::string chave_;
};
