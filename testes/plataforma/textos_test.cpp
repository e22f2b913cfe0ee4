/*
 * Checks that the per-system text table and the page adaptation use this system's wording. No text
 * may mention Windows-specific things or contain backslash paths, and the page and voice script
 * must gain the table's texts. With a table that holds the Windows wording, both files stay byte
 * for byte unchanged. System error texts must stay in one language whatever C locale the process
 * switches to.
 */
#include <gtest/gtest.h>

#include <locale.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "main/textos_pagina.hpp"
#include "comum/ui_embutida.hpp"
#include "comum/arquivos.hpp"
#include "plataforma/textos.hpp"

namespace {

// An embedded file that is not found becomes an empty string, and the tests below reject that with
// ASSERT_FALSE.
std::string arquivoPagina(const char* nome) { return std::string(arquivoUI(nome).value_or("")); }

TEST(TextosSistema, ATabelaDesteSistemaNaoFalaDoWindows) {
    const TextosSistema& t = textosSistema();
    // The fields are listed by hand, so a new TextosSistema field is checked only if it is added
    // here.
    const std::string_view textos[] = {t.semJogo, t.administrador, t.naoAbriu, t.inicioSessao, t.launcherSemEscrita,
                                       t.semNavegador, t.micPadrao,     t.abrirJunto, t.caminhoCliente};
    for (auto texto : textos) {
        EXPECT_EQ(texto.find("Windows"), std::string_view::npos) << texto;
        EXPECT_EQ(texto.find("WebView2"), std::string_view::npos) << texto;
        // A backslash would mark a Windows-style path such as the client path below.
        EXPECT_EQ(texto.find('\\'), std::string_view::npos) << texto;
    }
    EXPECT_NE(t.semNavegador.find("libqt6webenginecore6-bin"), std::string_view::npos);
}

TEST(TextosPagina, APaginaEOScriptDeVozUsamAsPalavrasDesteSistema) {
    for (const char* nome : {"index.html", "voz.js"}) {
        const std::string original = arquivoPagina(nome);
        ASSERT_FALSE(original.empty()) << nome;
        const std::string adaptado = adaptarTextosPagina(original);
        EXPECT_EQ(adaptado.find("Windows"), std::string::npos) << nome;
        EXPECT_NE(adaptado.find(std::string(textosSistema().micPadrao)), std::string::npos) << nome;
    }
    const std::string pagina = adaptarTextosPagina(arquivoPagina("index.html"));
    EXPECT_NE(pagina.find("Abrir junto com a sessão"), std::string::npos);
    EXPECT_NE(pagina.find("Achei o system/qz.exe nesta pasta."), std::string::npos);
    // In the page source the path's backslash is escaped twice; after adaptation that form must be
    // gone.
    EXPECT_EQ(pagina.find("system\\\\qz.exe"), std::string::npos);
}

TEST(TextosPagina, ComATabelaDoWindowsNadaMuda) {
    // Only the fields the adaptation replaces are filled, each with the exact text the page
    // already holds, so every replacement writes back the same text.
    TextosSistema windows{};
    windows.micPadrao = "Padrão do Windows";
    windows.abrirJunto = "Abrir junto com o Windows";
    windows.caminhoCliente = "system\\qz.exe";
    for (const char* nome : {"index.html", "voz.js"}) {
        const std::string original = arquivoPagina(nome);
        EXPECT_EQ(adaptarTextosPagina(original, windows), original) << nome;
    }
    // Inside a script string the path keeps its escaped backslash.
    EXPECT_EQ(adaptarTextosPagina("'o system\\\\qz.exe'", windows), "'o system\\\\qz.exe'");
}

TEST(TextoDoSistema, UmaLinguaSoSejaQualForALocalidade) {
    // Read before any setlocale call, under the locale the test process starts with.
    const std::string antes = arquivos::textoDoSistema(EACCES);
    EXPECT_EQ(antes, "Permission denied");
    const char* locais[] = {"pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8", "fr_FR.UTF-8"};
    std::string traduzido;
    for (const char* l : locais) {
        // Locales that are not installed are skipped; the loop stops at the first one whose
        // strerror really differs, which proves that locale translates.
        if (!::setlocale(LC_ALL, l)) continue;
        if (std::string(std::strerror(EACCES)) != antes) {
            traduzido = l;
            break;
        }
    }
    // The locale goes back to "C" before skipping, so later tests do not run translated.
    if (traduzido.empty()) {
        ::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no installed locale translates system errors here";
    }
    // strerror now returns the translated text, yet textoDoSistema must still return the
    // untranslated one.
    EXPECT_EQ(arquivos::textoDoSistema(EACCES), antes) << "under " << traduzido;
    ::setlocale(LC_ALL, "C");
}

}  // namespace
