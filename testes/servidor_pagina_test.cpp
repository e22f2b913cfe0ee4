#include <gtest/gtest.h>
#include <httplib.h>

#include <map>

#include "main/textos_pagina.hpp"
#include "comum/ui_embutida.hpp"
#include "main/servidor_pagina.hpp"

namespace {

using servidor_pagina::base64;

TEST(Base64, VetoresPadrao) {
    const std::pair<std::string, std::string> casos[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/"},  // both extra characters of the alphabet
    };
    for (const auto& [entrada, esperado] : casos) EXPECT_EQ(base64(entrada), esperado) << entrada;
}

TEST(MontarHTML, TrocaCadaMarcadorEmTodasAsOcorrencias) {
    std::map<std::string, std::string, std::less<>> arquivos = {
        {"fontes/PressStart2P.woff2", "ps2p"}, {"fontes/VT323.woff2", "vt"},
        {"img/cavaleiro.png", "c"},            {"img/maga.png", "m"},
        {"img/arqueira.png", "ar"},            {"img/orc.png", "o"},
        {"img/anao.png", "an"},                {"img/slime.png", "s"},
    };
    auto ler = [&](std::string_view nome) -> std::optional<std::string_view> {
        auto it = arquivos.find(nome);
        if (it == arquivos.end()) return std::nullopt;
        return std::string_view(it->second);
    };
    std::string modelo =
        "a{{FONTE_PS2P}}b{{FONTE_PS2P}}|{{FONTE_VT323}}|{{IMG_CAVALEIRO}}{{IMG_MAGA}}|"
        "{{IMG_ARQUEIRA}}|{{IMG_ORC}}|{{IMG_ANAO}}|{{IMG_SLIME}}|{{IMG_SLIME}}|{{OUTRO}}";
    EXPECT_EQ(servidor_pagina::montarHTML(modelo, ler),
              "adata:font/woff2;base64,cHMycA==bdata:font/woff2;base64,cHMycA==|"
              "data:font/woff2;base64,dnQ=|data:image/png;base64,Yw==data:image/png;base64,bQ==|"
              "data:image/png;base64,YXI=|data:image/png;base64,bw==|data:image/png;base64,YW4=|"
              "data:image/png;base64,cw==|data:image/png;base64,cw==|{{OUTRO}}");
}

TEST(MontarHTML, ArquivoAusenteViraEnderecoVazio) {
    auto nada = [](std::string_view) -> std::optional<std::string_view> { return std::nullopt; };
    EXPECT_EQ(servidor_pagina::montarHTML("<img src=\"{{IMG_ORC}}\">", nada), "<img src=\"data:image/png;base64,\">");
}

TEST(MontarHTML, PaginaEmbutidaSemMarcadores) {
    std::string pagina = montarHTML();
    ASSERT_FALSE(pagina.empty());
    for (const char* m : {"{{FONTE_PS2P}}", "{{FONTE_VT323}}", "{{IMG_CAVALEIRO}}", "{{IMG_MAGA}}",
                          "{{IMG_ARQUEIRA}}", "{{IMG_ORC}}", "{{IMG_ANAO}}", "{{IMG_SLIME}}"})
        EXPECT_EQ(pagina.find(m), std::string::npos) << m;
    std::string slime = "data:image/png;base64," + base64(*arquivoUI("img/slime.png"));
    EXPECT_NE(pagina.find(slime), std::string::npos);
    std::string fonte = "data:font/woff2;base64," + base64(*arquivoUI("fontes/VT323.woff2"));
    EXPECT_NE(pagina.find(fonte), std::string::npos);
}

// The assets made at build time: real WOFF2 fonts with their licences, and
// RGBA PNG sheets of the right sizes.
TEST(ArquivosEmbutidos, FontesESprites) {
    for (const char* f : {"fontes/PressStart2P.woff2", "fontes/VT323.woff2"}) {
        auto d = arquivoUI(f);
        ASSERT_TRUE(d) << f;
        EXPECT_EQ(d->substr(0, 4), "wOF2") << f;
    }
    for (const char* f : {"fontes/OFL-PressStart2P.txt", "fontes/OFL-VT323.txt"}) {
        auto d = arquivoUI(f);
        ASSERT_TRUE(d) << f;
        EXPECT_NE(d->find("SIL Open Font License"), std::string_view::npos) << f;
    }
    struct Caso { const char* nome; uint32_t largura, altura; };
    const Caso casos[] = {
        {"img/cavaleiro.png", 64, 32}, {"img/maga.png", 64, 32}, {"img/arqueira.png", 64, 32},
        {"img/orc.png", 64, 32},       {"img/anao.png", 64, 32}, {"img/slime.png", 32, 16},
        {"icone.png", 64, 64},
    };
    auto u32 = [](std::string_view d, size_t i) {
        return uint32_t(uint8_t(d[i])) << 24 | uint32_t(uint8_t(d[i + 1])) << 16 |
               uint32_t(uint8_t(d[i + 2])) << 8 | uint32_t(uint8_t(d[i + 3]));
    };
    for (const auto& c : casos) {
        auto d = arquivoUI(c.nome);
        ASSERT_TRUE(d) << c.nome;
        ASSERT_GT(d->size(), 26u) << c.nome;
        EXPECT_EQ(d->substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8)) << c.nome;
        EXPECT_EQ(u32(*d, 16), c.largura) << c.nome;
        EXPECT_EQ(u32(*d, 20), c.altura) << c.nome;
        EXPECT_EQ(uint8_t((*d)[24]), 8) << c.nome << ": bit depth";
        EXPECT_EQ(uint8_t((*d)[25]), 6) << c.nome << ": RGBA";
    }
}

struct ServidorUI : ::testing::Test {
    static std::string endereco;
    static int porta;
    static inline ServidorPagina* servidor = nullptr;
    static void SetUpTestSuite() {
        servidor = new ServidorPagina;
        auto r = servidor->iniciar();
        ASSERT_TRUE(r.ok()) << r.erro().texto();
        endereco = *r;
        const std::string prefixo = "http://127.0.0.1:";
        ASSERT_EQ(endereco.substr(0, prefixo.size()), prefixo);
        ASSERT_EQ(endereco.back(), '/');
        porta = std::stoi(endereco.substr(prefixo.size()));
    }
    static void TearDownTestSuite() {
        delete servidor;
        servidor = nullptr;
    }
};
std::string ServidorUI::endereco;
int ServidorUI::porta = 0;

TEST_F(ServidorUI, EnderecoNoLoopbackComPortaDoSistema) {
    EXPECT_GT(porta, 0);
    EXPECT_EQ(endereco, "http://127.0.0.1:" + std::to_string(porta) + "/");
}

TEST_F(ServidorUI, TresRespostasParaQualquerMetodo) {
    httplib::Client cliente("127.0.0.1", porta);
    cliente.set_decompress(false);
    const std::string pagina = montarHTML();
    // Served in this system's words, like the page.
    const std::string voz = adaptarTextosPagina(std::string(arquivoUI("voz.js").value_or(std::string_view{})));
    const std::string naoAchei = "404 page not found\n";

    struct Caso { std::string caminho; int status; std::string tipo; const std::string* corpo; };
    const Caso casos[] = {
        {"/", 200, "text/html; charset=utf-8", &pagina},
        {"/?x=1", 200, "text/html; charset=utf-8", &pagina},
        {"/voz.js", 200, "text/javascript; charset=utf-8", &voz},
        {"/voz.js?v=2&y", 200, "text/javascript; charset=utf-8", &voz},
        {"/voz.js/", 404, "text/plain; charset=utf-8", &naoAchei},
        {"/index.html", 404, "text/plain; charset=utf-8", &naoAchei},
        {"/ui/index.html", 404, "text/plain; charset=utf-8", &naoAchei},
        {"/fontes/VT323.woff2", 404, "text/plain; charset=utf-8", &naoAchei},
        {"//", 404, "text/plain; charset=utf-8", &naoAchei},
    };
    using Pedido = std::function<httplib::Result(const std::string&)>;
    const std::pair<const char*, Pedido> metodos[] = {
        {"GET", [&](const std::string& c) { return cliente.Get(c); }},
        {"POST", [&](const std::string& c) { return cliente.Post(c, "x", "text/plain"); }},
        {"PUT", [&](const std::string& c) { return cliente.Put(c, "x", "text/plain"); }},
        {"DELETE", [&](const std::string& c) { return cliente.Delete(c); }},
        {"PATCH", [&](const std::string& c) { return cliente.Patch(c, "x", "text/plain"); }},
        {"OPTIONS", [&](const std::string& c) { return cliente.Options(c); }},
    };
    for (const auto& [metodo, pedir] : metodos) {
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(metodo) + " " + c.caminho);
            auto r = pedir(c.caminho);
            ASSERT_TRUE(r) << httplib::to_string(r.error());
            EXPECT_EQ(r->status, c.status);
            EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
            EXPECT_EQ(r->get_header_value("Content-Type"), c.tipo);
            EXPECT_EQ(r->has_header("X-Content-Type-Options"), c.status == 404);
            if (c.status == 404) {
                EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
            }
            EXPECT_TRUE(r->body == *c.corpo) << "body of " << r->body.size() << " bytes";
        }
    }
}

TEST_F(ServidorUI, HeadTemOsMesmosCabecalhos) {
    httplib::Client cliente("127.0.0.1", porta);
    auto r = cliente.Head("/voz.js/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    r = cliente.Head("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
}

}  // namespace
