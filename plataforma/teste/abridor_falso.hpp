#pragma once
// Recording stand-ins for starting programs: each start gives a process the
// test ends by hand, or the error the test chose.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "plataforma/processo.hpp"

class ProcessoFalso : public Processo {
public:
    bool esperar(std::stop_token parar) override {
        std::unique_lock l(m_);
        return cv_.wait(l, parar, [&] { return fim_; });
    }
    void terminar() {
        {
            std::lock_guard l(m_);
            fim_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable_any cv_;
    bool fim_ = false;
};

class AbridorFalso : public AbridorProgramas {
public:
    struct Abertura {
        std::filesystem::path arquivo, pasta;
    };

    Resultado<std::unique_ptr<Processo>> abrirComoDuploClique(const std::filesystem::path& arquivo,
                                                              const std::filesystem::path& pasta) override {
        aberturas.push_back({arquivo, pasta});
        if (erro) return *erro;
        auto p = std::make_shared<ProcessoFalso>();
        processos.push_back(p);
        // The test keeps its own handle to end the process; the caller owns this one.
        struct Dono : Processo {
            std::shared_ptr<ProcessoFalso> p;
            bool esperar(std::stop_token parar) override { return p->esperar(parar); }
        };
        auto d = std::make_unique<Dono>();
        d->p = p;
        return std::unique_ptr<Processo>(std::move(d));
    }

    std::optional<Erro> erro;
    std::vector<Abertura> aberturas;
    std::vector<std::shared_ptr<ProcessoFalso>> processos;
};
