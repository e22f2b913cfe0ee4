/*
 * Produces the launcher page in two forms from the embedded UI files. One is a single HTML text in
 * which each asset marker becomes a base64 data address. The other is a table of served paths,
 * where markers become asset paths tagged with a content digest. Both use the same marker
 * substitution over the fixed asset list, and both are adapted to the system's texts.
 */
#include "main/servidor_pagina.hpp"

#include <cstdint>

#include "comum/base64.hpp"
#include "main/textos_pagina.hpp"
#include "comum/ui_embutida.hpp"

namespace servidor_pagina {

std::string base64(std::string_view dados) { return base64::codificar(dados); }

namespace {

void substituirTodos(std::string& texto, std::string_view de, std::string_view para) {
    // The search resumes after the inserted text, so a replacement that contains the marker is not
    // replaced again. Replacing "ab" with "xab" in "abab" gives "xabxab".
    for (size_t pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + para.size()))
        texto.replace(pos, de.size(), para);
}

// FNV-1a, 64 bits: enough to tell two versions of a file apart in an address.
std::string digestoCurto(std::string_view dados) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : dados) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string s(16, '0');
    // Fills the 16 hex digits from the right, four bits at a time, so the result is always 16
    // lowercase characters with leading zeros kept.
    for (int i = 15; i >= 0; --i, h >>= 4) s[size_t(i)] = hex[h & 15];
    return s;
}

using Endereco = std::function<std::string(const Ativo&, std::string_view dados)>;

std::string substituirAtivos(std::string modelo, const LeitorArquivo& ler, const Endereco& endereco) {
    for (const auto& a : ativos()) {
        if (modelo.find(a.marcador) == std::string::npos) continue;
        // A missing file yields empty data, so its marker is still replaced, with an empty
        // payload.
        std::string_view dados = ler(a.arquivo).value_or(std::string_view{});
        substituirTodos(modelo, a.marcador, endereco(a, dados));
    }
    return modelo;
}

}  // namespace

const std::vector<Ativo>& ativos() {
    static const std::vector<Ativo> lista = [] {
        std::vector<Ativo> s = {
            {"{{FONTE_PS2P}}", "fontes/PressStart2P.woff2", "font/woff2"},
            {"{{FONTE_VT323}}", "fontes/VT323.woff2", "font/woff2"},
            // The few symbols the two pixel fonts lack, drawn on their grids.
            {"{{FONTE_SIMBOLOS_PX}}", "fontes/SimbolosPx.ttf", "font/ttf"},
            {"{{FONTE_SIMBOLOS_VT}}", "fontes/SimbolosVt.ttf", "font/ttf"},
        };
        for (std::string nome : {"cavaleiro", "maga", "arqueira", "orc", "anao", "slime"}) {
            std::string maiusculo = nome;
            // Upper-cases by ASCII offset, which works because every name is plain lowercase a to
            // z: "anao" gives the marker {{IMG_ANAO}}.
            for (char& c : maiusculo) c = char(c - 'a' + 'A');
            s.push_back({"{{IMG_" + maiusculo + "}}", "img/" + nome + ".png", "image/png"});
        }
        return s;
    }();
    return lista;
}

std::string montarHTML(std::string modelo, const LeitorArquivo& ler) {
    return substituirAtivos(std::move(modelo), ler, [](const Ativo& a, std::string_view dados) {
        return "data:" + a.tipo + ";base64," + base64(dados);
    });
}

std::string montarHTMLServido(std::string modelo, const LeitorArquivo& ler) {
    return substituirAtivos(std::move(modelo), ler, [](const Ativo& a, std::string_view dados) {
        return "/" + a.arquivo + "?v=" + digestoCurto(dados);
    });
}

Tabela montarTabela() {
    std::string modelo(arquivoUI("index.html").value_or(std::string_view{}));
    Tabela t;
    // Both in this system's words (the three texts that name the system).
    t["/"] = {adaptarTextosPagina(montarHTMLServido(std::move(modelo), arquivoUI)),
              "text/html; charset=utf-8", "no-store"};
    t["/voz.js"] = {adaptarTextosPagina(std::string(arquivoUI("voz.js").value_or(std::string_view{}))),
                    "text/javascript; charset=utf-8", "no-store"};
    // The page names each asset with a digest of its content: a cached copy is never stale.
    for (const auto& a : ativos()) {
        // Assets get a year-long immutable cache while the page and script are no-store. A changed
        // asset appears in the page under a new ?v= digest.
        t["/" + a.arquivo] = {std::string(arquivoUI(a.arquivo).value_or(std::string_view{})), a.tipo,
                              "public, max-age=31536000, immutable"};
    }
    return t;
}

}  // namespace servidor_pagina

std::string montarHTML() {
    std::string modelo(arquivoUI("index.html").value_or(std::string_view{}));
    return adaptarTextosPagina(servidor_pagina::montarHTML(std::move(modelo), arquivoUI));
}
