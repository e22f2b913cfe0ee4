/*
 * Tests the local page server in two layers. The first layer is the pure helpers: base64, the
 * template filler that inlines every asset as a data URL (montarHTML), the filler that points
 * every asset at a server path carrying a content digest (montarHTMLServido), and the embedded
 * fonts and sprites themselves. The second is a real ServidorPagina started once for the suite on
 * a loopback port. It is driven through the httplib client and, for requests such a client never
 * makes, through raw sockets in Conexao. Each response is checked for status, Cache-Control,
 * Content-Type, nosniff and body, per path and per method, along with Host pinning to 421 and
 * silent connections that must not stall the server.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <utility>
#include <vector>

#include "main/textos_pagina.hpp"
#include "comum/ui_embutida.hpp"
#include "main/servidor_pagina.hpp"

namespace {

using servidor_pagina::base64;

// Covers every input length modulo 3: a length that is a multiple of 3 gets no padding, a
// remainder of 1 gets "==" ("f" gives "Zg=="), and a remainder of 2 gets "=" ("fo" gives "Zm8=").
TEST(Base64, VetoresPadrao) {
    const std::pair<std::string, std::string> casos[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/"},  // both extra characters of the alphabet
    };
    for (const auto& [entrada, esperado] : casos) EXPECT_EQ(base64(entrada), esperado) << entrada;
}

// Each known placeholder is replaced at every occurrence (FONTE_PS2P and IMG_SLIME appear twice)
// with "data:<type>;base64," and the base64 of what the reader returns. {{OUTRO}} is not an asset
// and stays untouched. Example: "ps2p" is 4 bytes, remainder 1, so it becomes "cHMycA==".
TEST(MontarHTML, TrocaCadaMarcadorEmTodasAsOcorrencias) {
    std::map<std::string, std::string, std::less<>> arquivos = {
        {"fontes/PressStart2P.woff2", "ps2p"}, {"fontes/VT323.woff2", "vt"},
        {"img/cavaleiro.png", "c"},            {"img/maga.png", "m"},
        {"img/arqueira.png", "ar"},            {"img/orc.png", "o"},
        {"img/anao.png", "an"},                {"img/slime.png", "s"},
    };
    // Returns a view into the map's string, so the map must outlive the call; names not in the map
    // give nullopt.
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

// A file the reader lacks still replaces its placeholder, with an empty payload after "base64,",
// so no marker leaks into the page.
TEST(MontarHTML, ArquivoAusenteViraEnderecoVazio) {
    auto nada = [](std::string_view) -> std::optional<std::string_view> { return std::nullopt; };
    EXPECT_EQ(servidor_pagina::montarHTML("<img src=\"{{IMG_ORC}}\">", nada), "<img src=\"data:image/png;base64,\">");
}

// Uses the real embedded template and files. ativos() must list 10 assets; each must be gone as a
// marker and present as its whole data URL, and no "{{" may be left anywhere.
TEST(MontarHTML, PaginaEmbutidaSemMarcadores) {
    std::string pagina = montarHTML();
    ASSERT_FALSE(pagina.empty());
    EXPECT_EQ(servidor_pagina::ativos().size(), 10u);
    // Every asset the template names is inlined whole, and no placeholder is left.
    for (const auto& a : servidor_pagina::ativos()) {
        EXPECT_EQ(pagina.find(a.marcador), std::string::npos) << a.marcador;
        auto dados = arquivoUI(a.arquivo);
        ASSERT_TRUE(dados) << a.arquivo;
        EXPECT_NE(pagina.find("data:" + a.tipo + ";base64," + base64(*dados)), std::string::npos) << a.arquivo;
    }
    EXPECT_EQ(pagina.find("{{"), std::string::npos);
}

TEST(MontarHTMLServido, CaminhoDoServidorComDigestoDoConteudo) {
    std::map<std::string, std::string, std::less<>> arquivos = {{"img/orc.png", "a"}};
    auto ler = [&](std::string_view nome) -> std::optional<std::string_view> {
        auto it = arquivos.find(nome);
        if (it == arquivos.end()) return std::nullopt;
        return std::string_view(it->second);
    };
    const std::string modelo = "<i src=\"{{IMG_ORC}}\"><b src=\"{{IMG_ORC}}\"><p src=\"{{FONTE_SIMBOLOS_PX}}\">";
    std::string um = servidor_pagina::montarHTMLServido(modelo, ler);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(um, m, std::regex(R"re(<i src="/img/orc\.png\?v=([0-9a-f]{16})"><b src="/img/orc\.png\?v=\1">)re"
                                                   R"re(<p src="/fontes/SimbolosPx\.ttf\?v=[0-9a-f]{16}">)re"))) << um;
    // Another content, another address: a browser never keeps a stale copy.
    arquivos["img/orc.png"] = "b";
    // Only the orc bytes changed, and the page text changes with them because the digest follows
    // the content.
    EXPECT_NE(servidor_pagina::montarHTMLServido(modelo, ler), um);
}

// The assets made at build time: real WOFF2 fonts with their licences, and
// RGBA PNG sheets of the right sizes.
TEST(ArquivosEmbutidos, FontesESprites) {
    // WOFF2 files begin with the four bytes "wOF2", so this tells real fonts from placeholder
    // data.
    for (const char* f : {"fontes/PressStart2P.woff2", "fontes/VT323.woff2"}) {
        auto d = arquivoUI(f);
        ASSERT_TRUE(d) << f;
        EXPECT_EQ(d->substr(0, 4), "wOF2") << f;
    }
    // Each font ships with its licence text, which must name the SIL Open Font License.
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
    // Big-endian 32-bit read at offset i, the byte order PNG uses for its integers.
    auto u32 = [](std::string_view d, size_t i) {
        return uint32_t(uint8_t(d[i])) << 24 | uint32_t(uint8_t(d[i + 1])) << 16 |
               uint32_t(uint8_t(d[i + 2])) << 8 | uint32_t(uint8_t(d[i + 3]));
    };
    // PNG starts with an 8-byte signature, then the IHDR length and type (4 bytes each). So width
    // is at 16, height at 20, bit depth at 24 and colour type at 25, where 6 means RGBA. The size
    // check above makes byte 25 readable.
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

// One server for the whole suite: created in SetUpTestSuite, deleted in TearDownTestSuite, and its
// port parsed from the address iniciar returns.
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
    // The one Host value the server answers to; SoAtendeOProprioHost shows every other value gets
    // 421.
    static std::string host() { return "127.0.0.1:" + std::to_string(porta); }
};
std::string ServidorUI::endereco;
int ServidorUI::porta = 0;

// A connection of our own to the server, for what an HTTP client would never
// send (unknown methods, broken request lines) or never do (stay silent).
struct Conexao {
    // Stays -1 when connecting fails; tests assert fd >= 0 before sending anything.
    int fd = -1;
    explicit Conexao(int porta) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(porta));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        // A 10 s receive timeout makes recv fail instead of blocking forever if the server never
        // closes, which ends pedir's loop.
        timeval espera{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
    }
    ~Conexao() {
        if (fd >= 0) ::close(fd);
    }
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;
    // Move-only so std::vector can relocate connections; the moved-from object holds -1 and its
    // destructor closes nothing.
    Conexao(Conexao&& o) noexcept : fd(std::exchange(o.fd, -1)) {}

    // Sends the bytes and gives everything received until the server closes.
    std::string pedir(const std::string& bytes) {
        // A short or failed send yields "<send>", which no expected status line matches.
        // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE.
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) return "<send>";
        std::string r;
        char buf[65536];
        // Reads until recv returns 0 (server closed) or fails (timeout), so a request must make
        // the server close, as Connection: close or an error does.
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) r.append(buf, size_t(n));
        return r;
    }
};

// Text before the first CRLF; with none, find gives npos and the whole response is returned.
std::string linhaDeStatus(const std::string& resposta) { return resposta.substr(0, resposta.find("\r\n")); }

TEST_F(ServidorUI, EnderecoNoLoopbackComPortaDoSistema) {
    EXPECT_GT(porta, 0);
    EXPECT_EQ(endereco, "http://127.0.0.1:" + std::to_string(porta) + "/");
}

// Six methods are sent to fifteen paths, and every method must get the same answer. The expected
// page and script are built the way the server builds them, served template then
// adaptarTextosPagina. A query string is ignored, but any other spelling of a path is a 404.
TEST_F(ServidorUI, TabelaDeRespostasParaQualquerMetodo) {
    httplib::Client cliente("127.0.0.1", porta);
    // Decompression is off so bodies are compared exactly as sent.
    cliente.set_decompress(false);
    // Served in this system's words.
    const std::string pagina = adaptarTextosPagina(
        servidor_pagina::montarHTMLServido(std::string(arquivoUI("index.html").value_or("")), arquivoUI));
    const std::string voz = adaptarTextosPagina(std::string(arquivoUI("voz.js").value_or(std::string_view{})));
    const std::string naoAchei = "404 page not found\n";
    const std::string vt323(arquivoUI("fontes/VT323.woff2").value_or(std::string_view{}));
    const std::string maga(arquivoUI("img/maga.png").value_or(std::string_view{}));
    const std::string simbolos(arquivoUI("fontes/SimbolosVt.ttf").value_or(std::string_view{}));
    // Assets are served under digest URLs, so their cache is a year and immutable, while the page,
    // script and errors get no-store.
    const std::string longo = "public, max-age=31536000, immutable";

    struct Caso { std::string caminho; int status; std::string tipo; std::string cache; bool nosniff; const std::string* corpo; };
    const Caso casos[] = {
        {"/", 200, "text/html; charset=utf-8", "no-store", false, &pagina},
        {"/?x=1", 200, "text/html; charset=utf-8", "no-store", false, &pagina},
        {"/voz.js", 200, "text/javascript; charset=utf-8", "no-store", false, &voz},
        {"/voz.js?v=2&y", 200, "text/javascript; charset=utf-8", "no-store", false, &voz},
        {"/fontes/VT323.woff2?v=0123", 200, "font/woff2", longo, true, &vt323},
        {"/fontes/SimbolosVt.ttf", 200, "font/ttf", longo, true, &simbolos},
        {"/img/maga.png", 200, "image/png", longo, true, &maga},
        {"/voz.js/", 404, "text/plain; charset=utf-8", "no-store", true, &naoAchei},
        {"/index.html", 404, "text/plain; charset=utf-8", "no-store", true, &naoAchei},
        {"/ui/index.html", 404, "text/plain; charset=utf-8", "no-store", true, &naoAchei},
        {"/icone.png", 404, "text/plain; charset=utf-8", "no-store", true, &naoAchei},
        {"/fontes/OFL-VT323.txt", 404, "text/plain; charset=utf-8", "no-store", true, &naoAchei},
        {"/img/", 404, "text/plain; charset=utf-8", "no-store", true, &naoAchei},
        {"/img/../voz.js", 404, "text/plain; charset=utf-8", "no-store", true, &naoAchei},
        {"//", 404, "text/plain; charset=utf-8", "no-store", true, &naoAchei},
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
            EXPECT_EQ(r->get_header_value("Cache-Control"), c.cache);
            EXPECT_EQ(r->get_header_value("Content-Type"), c.tipo);
            EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), c.nosniff ? "nosniff" : "");
            // Comparing with == keeps font and image bytes out of the failure message; only the
            // size is printed.
            EXPECT_TRUE(r->body == *c.corpo) << "body of " << r->body.size() << " bytes";
        }
    }
}

TEST_F(ServidorUI, PaginaServidaPedeOsArquivosAoServidor) {
    httplib::Client cliente("127.0.0.1", porta);
    auto r = cliente.Get("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.find("data:"), std::string::npos) << "nothing inlined";
    EXPECT_EQ(r->body.find("{{"), std::string::npos);
    for (const auto& a : servidor_pagina::ativos()) {
        SCOPED_TRACE(a.arquivo);
        auto inicio = r->body.find("/" + a.arquivo + "?v=");
        ASSERT_NE(inicio, std::string::npos);
        auto fim = r->body.find('"', inicio);
        auto ativo = cliente.Get(r->body.substr(inicio, fim - inicio));
        ASSERT_TRUE(ativo);
        EXPECT_EQ(ativo->status, 200);
        EXPECT_EQ(ativo->body, arquivoUI(a.arquivo).value_or(""));
    }
    // The page itself is far smaller without its fonts and sprites inlined.
    EXPECT_LT(r->body.size(), montarHTML().size() / 2);
}

// HEAD gives the same status and Cache-Control as GET, for a page, a 404 and an asset, with an
// empty body.
TEST_F(ServidorUI, HeadTemOsMesmosCabecalhosSemCorpo) {
    httplib::Client cliente("127.0.0.1", porta);
    struct Caso { const char* caminho; int status; std::string cache; };
    const Caso casos[] = {{"/", 200, "no-store"}, {"/voz.js/", 404, "no-store"},
                          {"/img/slime.png", 200, "public, max-age=31536000, immutable"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caminho);
        auto r = cliente.Head(c.caminho);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->get_header_value("Cache-Control"), c.cache);
        EXPECT_TRUE(r->body.empty());
    }
}

TEST_F(ServidorUI, SoAtendeOProprioHost) {
    struct Caso { std::string host; int status; };
    const Caso casos[] = {
        {host(), 200},
        {"localhost:" + std::to_string(porta), 421},
        {"127.0.0.1", 421},
        {"127.0.0.1:" + std::to_string(porta + 1), 421},
        {"evil.example:" + std::to_string(porta), 421},
        {"127.0.0.1:" + std::to_string(porta) + ".evil.example", 421},
        {"", 421},
    };
    for (const auto& c : casos) {
        for (const char* caminho : {"/", "/voz.js", "/img/maga.png", "/nada"}) {
            SCOPED_TRACE(c.host + " " + caminho);
            // A fresh client per request, so each carries only the Host header being tested.
            httplib::Client cliente("127.0.0.1", porta);
            auto r = cliente.Get(caminho, {{"Host", c.host}});
            ASSERT_TRUE(r);
            int esperado = c.status == 200 && std::string(caminho) == "/nada" ? 404 : c.status;
            EXPECT_EQ(r->status, esperado);
            EXPECT_EQ(r->get_header_value("Cache-Control"), esperado == 200 && std::string(caminho) == "/img/maga.png"
                                                                 ? "public, max-age=31536000, immutable"
                                                                 : "no-store");
            // A 421 has a fixed text body and nosniff, like the 404.
            if (esperado == 421) {
                EXPECT_EQ(r->body, "421 misdirected request\n");
                EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
            }
        }
    }
}

// Raw requests: HEAD has no body, TRACE on voz.js is answered like GET, and a POST body sent with
// a length or chunked still gets the page. HTTP/1.0 without Host gets 421, while an unknown method
// or a request line without a version gets 400. Every answer, errors included, carries no-store.
TEST_F(ServidorUI, MetodosForaDoComumEPedidosQuebrados) {
    struct Caso { std::string pedido; std::string status; bool corpo; };
    // Connection: close makes the server close after answering, which ends Conexao::pedir's read
    // loop.
    const std::string h = "Host: " + host() + "\r\nConnection: close\r\n";
    const Caso casos[] = {
        {"HEAD / HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 200 OK", false},
        {"TRACE /voz.js HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 200 OK", true},
        {"POST / HTTP/1.1\r\n" + h + "Content-Length: 5\r\n\r\nabcde", "HTTP/1.1 200 OK", true},
        {"POST / HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n", "HTTP/1.1 200 OK", true},
        {"GET / HTTP/1.0\r\n\r\n", "HTTP/1.1 421 Misdirected Request", true},
        // The library refuses methods it does not know before reading any
        // header, so the Host of these was never checked: refused too.
        {"BREW / HTTP/1.1\r\n" + h + "\r\n", "HTTP/1.1 400 Bad Request", true},
        {"GET /\r\n\r\n", "HTTP/1.1 400 Bad Request", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.pedido.substr(0, c.pedido.find('\r')));
        Conexao conexao(porta);
        ASSERT_GE(conexao.fd, 0);
        std::string r = conexao.pedir(c.pedido);
        EXPECT_EQ(linhaDeStatus(r), c.status);
        EXPECT_NE(r.find("Cache-Control: no-store"), std::string::npos) << r.substr(0, 300);
        auto fimCabecalho = r.find("\r\n\r\n");
        ASSERT_NE(fimCabecalho, std::string::npos);
        // A body exists only if bytes follow the blank line that ends the headers.
        EXPECT_EQ(r.size() > fimCabecalho + 4, c.corpo);
    }
}

// A local program that holds connections open and says nothing must not
// keep the web view from its page (a small pool of workers, each waiting
// seconds for a request line, would make it wait behind all of them).
TEST_F(ServidorUI, ConexoesMudasNaoCalamOServidor) {
    // Opens 64 connections that never send a byte; each of the three normal requests below must
    // still finish within the client's 5 s read timeout.
    std::vector<Conexao> mudas;
    for (int i = 0; i < 64; ++i) {
        mudas.emplace_back(porta);
        ASSERT_GE(mudas.back().fd, 0) << i;
    }
    for (const char* caminho : {"/", "/voz.js", "/img/maga.png"}) {
        SCOPED_TRACE(caminho);
        httplib::Client cliente("127.0.0.1", porta);
        cliente.set_read_timeout(5, 0);
        auto r = cliente.Get(caminho);
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200);
    }
}

}  // namespace
