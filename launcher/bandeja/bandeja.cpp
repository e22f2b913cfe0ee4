/*
 * Builds the tray icon's menu actions and sends balloon notifications. `criar` wires the activate,
 * open and balloon-click actions to showing the window; play shows it and then evaluates the
 * page's play click; exit closes the window. `balao` cuts title and text with `cortarUtf16` on the
 * calling thread and hands the display to the UI thread through the window's dispatch. Each entry
 * point does nothing when there is no icon.
 */
#include "bandeja/bandeja.hpp"

#include "bandeja/janela.hpp"
#include "comum/json_valor.hpp"
#include "comum/ui_embutida.hpp"
#include "base/chamadas_pagina.hpp"
#include "base/estado.hpp"
#include "plataforma/desktop.hpp"

namespace {

// Length of the UTF-8 sequence that starts with `c` (input is valid UTF-8).
size_t tamanhoSequencia(unsigned char c) {
    if (c < 0x80) return 1;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    return 4;
}

}  // namespace

std::string cortarUtf16(std::string_view texto, size_t unidades) {
    // Invalid UTF-8 is replaced first, so the lengths read from lead bytes below always land on
    // character starts.
    std::string valido = json::utf8Valido(texto);
    std::string saida;
    size_t usadas = 0;
    for (size_t i = 0; i < valido.size();) {
        size_t n = tamanhoSequencia(static_cast<unsigned char>(valido[i]));
        size_t u = n == 4 ? 2 : 1;  // four-byte sequences are surrogate pairs in UTF-16
        // A NUL byte is skipped and does not count toward the limit.
        if (valido[i] != '\0') {
            // This stops at the first character that would not fit. For example, with `unidades` 3
            // and the text "ab" followed by a four-byte character, "ab" uses 2 units and the pair
            // would make 4, so the result is "ab".
            if (usadas + u > unidades) break;
            usadas += u;
            saida.append(valido, i, n);
        }
        i += n;
    }
    return saida;
}

void Bandeja::criar() {
    if (!icone_) return;
    auto png = arquivoUI("icone.png");
    AcoesBandeja a;
    a.ativar = [this] { mostrarJanela(estado_, janela_); };
    a.abrir = a.ativar;
    a.balaoClicado = a.ativar;
    a.jogar = [this] {
        mostrarJanela(estado_, janela_);
        // Already on the UI thread: the page runs its play button's action.
        janela_.avaliar(pagina::clicarJogar());
    };
    a.sair = [this] { janela_.fechar(); };
    // A missing icon image is passed as an empty view.
    icone_->mostrar(png.value_or(std::string_view()), "Quorvintel", std::move(a));
}

void Bandeja::remover() {
    if (icone_) icone_->remover();
}

void Bandeja::balao(const std::string& titulo, const std::string& texto) {
    if (!icone_) return;
    // The cut strings are init-captured by value, so the dispatched lambda owns its own copies.
    janela_.despachar([this, t = cortarUtf16(titulo, limiteTituloBalao), x = cortarUtf16(texto, limiteTextoBalao)] {
        icone_->notificar(t, x);
    });
}
