#pragma once
// An in-memory web-view host for core tests: records every binding,
// evaluation and settlement, and runs dispatched work when asked.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plataforma/desktop.hpp"

class HostFalso : public JanelaWeb {
public:
    struct Acerto {
        std::string id;
        bool ok;
        std::string json;
    };

    void vincular(const std::string& nome, Vinculo fn) override {
        nomes.push_back(nome);
        vinculos[nome] = std::move(fn);
    }
    void resolver(const std::string& id, bool ok, const std::string& json) override {
        acertos.push_back({id, ok, json});
    }
    void navegar(const std::string& endereco) override { enderecos.push_back(endereco); }
    void definirHTML(const std::string& html) override { htmls.push_back(html); }
    void avaliar(const std::string& script) override { scripts.push_back(script); }
    void despachar(std::function<void()> trabalho) override {
        std::lock_guard l(m_);
        fila_.push_back(std::move(trabalho));
    }
    void rodar() override { drenar(); }
    void terminar() override { terminado = true; }

    void arrastar() override { ++arrastos; }
    void fechar() override { fechado = true; }
    void esconder() override { visivel = false; }
    void mostrar() override { visivel = true; }

    // Calls a binding as the page would; gives the call's id.
    std::string chamar(const std::string& nome, const std::string& argumentos) {
        std::string id = std::to_string(++proximoId_);
        vinculos.at(nome)(id, argumentos);
        return id;
    }

    // Runs everything dispatched so far (and what that work dispatches).
    void drenar() {
        for (;;) {
            std::function<void()> t;
            {
                std::lock_guard l(m_);
                if (fila_.empty()) return;
                t = std::move(fila_.front());
                fila_.pop_front();
            }
            t();
        }
    }

    size_t pendentes() {
        std::lock_guard l(m_);
        return fila_.size();
    }

    std::vector<std::string> nomes;
    std::map<std::string, Vinculo> vinculos;
    std::vector<Acerto> acertos;
    std::vector<std::string> enderecos, htmls, scripts;
    bool terminado = false, fechado = false, visivel = true;
    int arrastos = 0;

private:
    std::mutex m_;
    std::deque<std::function<void()>> fila_;
    int proximoId_ = 0;
};
