/*
 * Decides what each desktop key event means. While a capture is pending, the next press either
 * cancels (Escape) or becomes the chosen key, sent to the page with its display name. Otherwise
 * only down and up changes of the current push-to-talk key reach the page. The key string is
 * swapped atomically, so the watcher thread can read it at any time while the UI thread changes
 * it.
 */
#include "voz/tecla_falar.hpp"

#include "base/chamadas_pagina.hpp"
#include "plataforma/teclado.hpp"
#include "voz/teclas.hpp"

namespace {

struct TeclaEscolhida {
    std::string codigo;
    std::string nome;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("codigo", &TeclaEscolhida::codigo),
                          json::campo("nome", &TeclaEscolhida::nome)};
    }
};

const std::string codigoEsc = "VK27";

}  // namespace

void TeclaFalar::mandar(std::string script) {
    if (enviar_) enviar_(std::move(script));
}

void TeclaFalar::definirTecla(const std::string& codigo) {
    tecla_.store(std::make_shared<const std::string>(codigo));
}

std::string TeclaFalar::tecla() const { return *tecla_.load(); }

void TeclaFalar::capturar() {
    if (!disponivel_) {
        mandar(pagina::teclaCancelada());
        return;
    }
    capturando_ = true;
}

void TeclaFalar::eventoTecla(const std::string& codigo, bool desceu) {
    if (capturando_) {
        if (!desceu) return;
        capturando_ = false;
        if (codigo == codigoEsc) mandar(pagina::teclaCancelada());
        else mandar(pagina::teclaCapturada(TeclaEscolhida{codigo, nome(codigo)}));
        return;
    }
    // Auto-repeat presses and other keys fall through here without a word.
    if (codigo != *tecla_.load() || desceu == segurando_) return;
    segurando_ = desceu;
    mandar(pagina::pttTecla(desceu));
}

std::string TeclaFalar::nome(const std::string& codigo) const { return nomeTecla(codigo, teclado_); }

Status TeclaFalar::ligar(Teclado* teclado) {
    if (!teclado) return errSimples("Apertar para falar não funciona nesta sessão.");
    teclado_ = teclado;
    Status st = teclado->iniciar([this](const std::string& codigo, bool desceu) { eventoTecla(codigo, desceu); });
    // Capture and push-to-talk depend on this flag, so a watcher that failed to start leaves them
    // off.
    disponivel_ = st.ok();
    return st;
}
