#pragma once
// A desktop for whole-launcher tests: its window is the in-memory host with
// a real UI loop (work dispatched from any thread runs on the thread that
// called `rodar`, until `terminar` or `fechar`), and its tray icon records.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plataforma/desktop.hpp"
#include "plataforma/teste/bandeja_falsa.hpp"
#include "plataforma/teste/host_falso.hpp"

class HostComLaco : public HostFalso {
public:
    void despachar(std::function<void()> trabalho) override {
        {
            std::lock_guard l(m_);
            fila_.push_back(std::move(trabalho));
        }
        cv_.notify_all();
    }
    void rodar() override {
        ++rodadas;
        for (;;) {
            std::function<void()> t;
            {
                std::unique_lock l(m_);
                cv_.wait(l, [&] { return sair_ || !fila_.empty(); });
                if (sair_) return;
                t = std::move(fila_.front());
                fila_.pop_front();
            }
            t();
        }
    }
    void terminar() override {
        HostFalso::terminar();
        {
            std::lock_guard l(m_);
            sair_ = true;
        }
        cv_.notify_all();
    }
    void fechar() override {
        HostFalso::fechar();
        terminar();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> fila_;
    bool sair_ = false;
};

class DesktopFalso : public Desktop {
public:
    bool unicaInstancia(bool atualizado) override {
        pedidosInstancia.push_back(atualizado);
        return instanciaLivre;
    }
    std::unique_ptr<JanelaWeb> criarJanela(const OpcoesJanela& opcoes) override {
        this->opcoes = opcoes;
        if (!comNavegador) return nullptr;
        auto j = std::make_unique<HostComLaco>();
        janela = j.get();
        return j;
    }
    void aviso(const std::string& texto) override { avisos.push_back(texto); }
    std::unique_ptr<IconeBandeja> criarIconeBandeja() override {
        auto b = std::make_unique<BandejaFalsa>();
        bandeja = b.get();
        return b;
    }

    bool instanciaLivre = true;
    bool comNavegador = true;
    std::vector<bool> pedidosInstancia;
    std::vector<std::string> avisos;
    OpcoesJanela opcoes;
    HostComLaco* janela = nullptr;     // owned by the launcher
    BandejaFalsa* bandeja = nullptr;   // owned by the launcher
};
