/*
 * Puts the running system's words into the page or its voice script, replacing each Windows text
 * at every occurrence.
 */
#include "main/textos_pagina.hpp"

#include <string_view>

namespace {

void substituir(std::string& texto, std::string_view de, std::string_view para) {
    if (de == para) return;
    // The search resumes past the inserted text, so a replacement that contains `de` is not
    // matched again and cannot loop.
    for (size_t pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + para.size()))
        texto.replace(pos, de.size(), para);
}

std::string escaparBarras(std::string_view s) {
    std::string r;
    for (char c : s) {
        if (c == '\\') r += '\\';
        r += c;
    }
    return r;
}

}  // namespace

std::string adaptarTextosPagina(std::string fonte, const TextosSistema& textos) {
    substituir(fonte, "Padrão do Windows", textos.micPadrao);
    substituir(fonte, "Abrir junto com o Windows", textos.abrirJunto);
    substituir(fonte, "system\\\\qz.exe", escaparBarras(textos.caminhoCliente));
    return fonte;
}
