#pragma once
// An in-memory web-view host for core tests: records the document script,
// every evaluation and window operation, delivers page messages as the page
// would send them, and runs dispatched work when asked.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "comum/json.hpp"
#include "plataforma/desktop.hpp"

class HostFalso : public JanelaWeb {
public:
    // A settlement the page would have seen, read back from the evaluated scripts.
    struct Acerto {
        std::string id;
        bool ok;
        std::string json;
    };

    std::string funcaoEnvioJS() override { return "function (m) { window.__hostFalso(m); }"; }
    void aoReceber(Receptor r) override { receptor_ = std::move(r); }
    void scriptDeDocumento(const std::string& s) override { scriptDocumento = s; }
    void navegar(const std::string& endereco) override { enderecos.push_back(endereco); }
    void definirHTML(const std::string& html) override { htmls.push_back(html); }
    void avaliar(const std::string& script) override {
        std::lock_guard l(m_);
        avaliacoes.push_back(script);
        separar(script);
    }
    void despachar(std::function<void()> trabalho) override {
        if (imediato) return trabalho();
        std::lock_guard l(m_);
        fila_.push_back(std::move(trabalho));
    }
    void rodar() override {
        ++rodadas;
        drenar();
    }
    void terminar() override { terminado = true; }
    void arrastar() override { ++arrastos; }
    void fechar() override { fechado = true; }
    void esconder() override { visivel = false; }
    void mostrar() override { visivel = true; }

    // Sends a call as the page stub would; gives the call's id.
    std::string chamar(const std::string& nome, const std::string& argumentos) {
        std::string id = std::to_string(++proximoId_);
        enviarMensagem(R"({"id":")" + id + R"(","name":)" + json::escrever(nome) + R"(,"args":)" + argumentos + "}");
        return id;
    }
    void enviarMensagem(const std::string& texto) {
        if (receptor_) receptor_(texto);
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
    std::string scriptDocumento;
    std::vector<Acerto> acertos;          // settlements, read back from the page calls
    std::vector<std::string> avaliacoes;  // every evaluation, as evaluated
    std::vector<std::string> scripts;     // every page call, joined ones split apart
    std::vector<std::string> enderecos, htmls;
    bool terminado = false, fechado = false, visivel = true;
    // Runs dispatched work at once, on the calling thread: a UI thread that
    // is never behind, so every page call is evaluated on its own.
    bool imediato = false;
    int arrastos = 0, rodadas = 0;

private:
    // A joined script wraps each call in "try {\n...\n} catch (e) {}".
    void separar(const std::string& script) {
        std::vector<std::string> partes;
        const std::string abre = "try {\n", fecha = "\n} catch (e) {}\n";
        if (script.rfind(abre, 0) != 0) {
            partes.push_back(script);
        } else {
            for (size_t i = 0; i < script.size();) {
                size_t fim = script.find(fecha, i);
                partes.push_back(script.substr(i + abre.size(), fim - i - abre.size()));
                i = fim + fecha.size();
            }
        }
        const std::string prefixo = "window.__quorvintelAcertar && __quorvintelAcertar(";
        for (const auto& p : partes) {
            if (p.rfind(prefixo, 0) != 0) {
                scripts.push_back(p);
                continue;
            }
            auto args = json::analisar("[" + p.substr(prefixo.size(), p.size() - prefixo.size() - 1) + "]");
            if (!args || !args->ehLista() || args->lista().size() != 3) continue;
            const auto& l = args->lista();
            acertos.push_back({l[0].texto(), l[1].booleano(), json::escrever(l[2])});
        }
    }

    std::mutex m_;
    std::deque<std::function<void()>> fila_;
    Receptor receptor_;
    int proximoId_ = 0;
};
