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
    void esperar() override {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return fim_; });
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
    std::condition_variable cv_;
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
            void esperar() override { p->esperar(); }
        };
        auto d = std::make_unique<Dono>();
        d->p = p;
        return std::unique_ptr<Processo>(std::move(d));
    }

    std::optional<Erro> erro;
    std::vector<Abertura> aberturas;
    std::vector<std::shared_ptr<ProcessoFalso>> processos;
};
