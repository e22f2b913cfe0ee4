// The connection loop in front of the service: framing of requests, the
// whole-request deadline, idle kept-alive connections, the per-address cap,
// and workers that slow clients cannot take.
#include "servico/endereco.hpp"
#include "servico/enquadramento.hpp"
#include "servico_fixture.hpp"
#include "soquete_teste.hpp"

namespace {

// A complete status request that keeps the connection open, reused by the tests and by
// sincronizar.
const std::string pedidoStatus = "GET /status.php HTTP/1.1\r\nHost: x\r\n\r\n";

TEST(Enquadrar, FindsWhereOneRequestEnds) {
    using E = Quadro::Estado;
    // Per the cases, the first limit bounds the head and the second the body: a 300-byte head, or
    // Content-Length 51, exceeds them.
    const LimitesPedido limites{200, 50};
    const std::string post = "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\n";
    const std::string pedacos = "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string minusculas = "POST / HTTP/1.1\r\ncontent-length:  2\r\n\r\nab";
    const std::string repetido = "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab";
    struct Caso { const char* nome; std::string dados; E estado; size_t tamanho; };
    for (const Caso& c : {
             // Per the cases, incompleto means wait for more bytes. completo gives the length of
             // the first request only, e.g. "GET / HTTP/1.1\r\n\r\n" is 14 + 4 = 18, and any
             // pipelined bytes after it are left for the next call. ultimo marks a request over a
             // limit; invalido marks a request whose end cannot be settled safely, such as two
             // unequal lengths or a length together with chunks.
             Caso{"empty", "", E::incompleto, 0},
             Caso{"head still coming", "GET / HTTP/1.1\r\nHost: x\r\n", E::incompleto, 0},
             Caso{"a GET", "GET / HTTP/1.1\r\n\r\n", E::completo, 18},
             Caso{"a GET with a body length of zero", "GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", E::completo, 37},
             Caso{"a GET and the next one", "GET / HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n", E::completo, 18},
             Caso{"body still coming", post + "abc", E::incompleto, 0},
             Caso{"whole body", post + "abcde", E::completo, post.size() + 5},
             Caso{"body and more", post + "abcdeGET", E::completo, post.size() + 5},
             Caso{"length in any letter case", minusculas + "GET", E::completo, minusculas.size()},
             Caso{"head too long", "GET /" + std::string(300, 'a'), E::ultimo, 0},
             Caso{"head too long, then ends", "GET /" + std::string(300, 'a') + "\r\n\r\n", E::ultimo, 0},
             Caso{"body over the limit", "POST / HTTP/1.1\r\nContent-Length: 51\r\n\r\n", E::ultimo, 0},
             Caso{"length not a number", "POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\nabcde", E::invalido, 0},
             Caso{"two different lengths",
                  "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", E::invalido, 0},
             Caso{"the same length twice", repetido, E::completo, repetido.size()},
             Caso{"length and chunks", "POST / HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n",
                  E::invalido, 0},
             Caso{"unknown coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", E::invalido, 0},
             Caso{"chunks still coming", pedacos + "3\r\nabc\r\n", E::incompleto, 0},
             Caso{"chunks whole", pedacos + "3\r\nabc\r\n0\r\n\r\n", E::completo, pedacos.size() + 13},
             Caso{"chunks with a trailer", pedacos + "3;x=y\r\nabc\r\n0\r\nT: 1\r\n\r\n", E::completo,
                  pedacos.size() + 23},
             Caso{"chunk size not hex", pedacos + "zz\r\nabc\r\n", E::invalido, 0},
             Caso{"chunk without its line end", pedacos + "3\r\nabcd\r\n", E::invalido, 0},
             Caso{"chunks over the limit", pedacos + "33\r\n", E::ultimo, 0},
         }) {
        Quadro q = enquadrar(c.dados, limites);
        EXPECT_EQ(q.estado, c.estado) << c.nome;
        // tamanho is only compared for completo frames.
        if (c.estado == E::completo) {
            EXPECT_EQ(q.tamanho, c.tamanho) << c.nome;
        }
    }
}

// expectInicio and expectTamanho locate the Expect line while the body is still missing; once the
// 3-byte body is there, the length is 0, so no second interim reply is due.
TEST(Enquadrar, PointsAtAnExpectLineOnlyWhileTheBodyIsMissing) {
    const std::string cabeca = "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n";
    Quadro q = enquadrar(cabeca, LimitesPedido{});
    ASSERT_EQ(q.estado, Quadro::Estado::incompleto);
    EXPECT_EQ(cabeca.substr(q.expectInicio, q.expectTamanho), "Expect: 100-continue\r\n");
    EXPECT_EQ(enquadrar(cabeca + "abc", LimitesPedido{}).expectTamanho, 0u);
}

TEST(ChaveDeEndereco, OneKeyPerClient) {
    struct Caso { const char* ip; const char* chave; };
    // Per the cases, an IPv4 address is its own key, and an IPv4-mapped IPv6 address maps to its
    // IPv4 form. Any other IPv6 address is cut to its /64 prefix, so all addresses in that block
    // share one key, and text that does not parse is used unchanged.
    for (const Caso& c : {
             Caso{"127.0.0.1", "127.0.0.1"},
             Caso{"203.0.113.9", "203.0.113.9"},
             Caso{"::ffff:203.0.113.9", "203.0.113.9"},
             Caso{"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
             Caso{"2001:db8:1:2::1", "2001:db8:1:2::/64"},
             Caso{"::1", "::/64"},
             Caso{"não é endereço", "não é endereço"},
         }) {
        EXPECT_EQ(chaveDeEndereco(c.ip), c.chave) << c.ip;
    }
}

class Conexoes : public ServicoTeste {
protected:
    // A test clock for the connection loop that the tests push forward in milliseconds instead of
    // waiting; it is atomic because the server reads it through the lambda while the test adds to
    // it.
    std::atomic<int64_t> relogio{1'000'000};

    void configurar(ConfigServidor& c) override {
        c.relogioConexoes = [this] { return relogio.load(); };
        // A whole request gets 1000 ms, an idle connection 2000 ms, each address three
        // connections, and the workers one ready and two at most.
        c.recepcao.prazoPedidoMs = 1000;
        c.recepcao.ociosoMaximoMs = 2000;
        c.recepcao.conexoesPorEndereco = 3;
        c.recepcao.trabalhadoresProntos = 1;
        c.recepcao.trabalhadoresMaximos = 2;
    }

    // One whole request from another address: once it is answered, the loop
    // has also read whatever other connections had sent before it.
    void sincronizar() {
        SoqueteTeste s(porta, "127.0.9.9");
        s.enviar(pedidoStatus);
        ASSERT_EQ(statusDe(s.lerResposta()), 200);
    }
};

TEST_F(Conexoes, ARequestMustArriveWholeWithinItsDeadlineWhateverItsPace) {
    SoqueteTeste lento(porta, "127.0.1.1");
    lento.enviar("GET /status.php HT");
    sincronizar();
    // 600 + 500 = 1100 ms after the first bytes, past the 1000 ms deadline, even though more bytes
    // came in between.
    relogio += 600;
    lento.enviar("TP/1.1\r\nHost: x\r\n");  // a byte now and then must not buy more time
    sincronizar();
    relogio += 500;
    const std::string r = lento.lerTudo();
    EXPECT_EQ(statusDe(r), 408) << r;
    EXPECT_NE(r.find(R"("ok":false)"), std::string::npos) << r;
    EXPECT_TRUE(lento.fechouPeloServidor());

    SoqueteTeste aTempo(porta, "127.0.1.2");
    aTempo.enviar("GET /status.php HT");
    sincronizar();
    // 900 ms is within the 1000 ms deadline, so this request is answered normally.
    relogio += 900;
    aTempo.enviar("TP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(statusDe(aTempo.lerResposta()), 200);
}

TEST_F(Conexoes, AnIdleKeptAliveConnectionIsClosedQuietly) {
    SoqueteTeste s(porta, "127.0.1.3");
    s.enviar(pedidoStatus);
    ASSERT_EQ(statusDe(s.lerResposta()), 200);
    sincronizar();
    sincronizar();
    // 1500 ms idle is under the 2000 ms allowance, so the connection still serves the next
    // request.
    relogio += 1500;
    s.enviar(pedidoStatus);  // still within the idle allowance, and again after it
    ASSERT_EQ(statusDe(s.lerResposta()), 200);
    sincronizar();
    sincronizar();
    // 2100 ms idle passes 2000; the server closes without writing anything, so lerTudo reads an
    // empty string.
    relogio += 2100;
    EXPECT_EQ(s.lerTudo(), "");
    EXPECT_TRUE(s.fechouPeloServidor());
}

TEST_F(Conexoes, EachAddressHoldsOnlySoManyConnections) {
    std::vector<std::unique_ptr<SoqueteTeste>> abertas;
    for (int i = 0; i < 3; ++i) abertas.push_back(std::make_unique<SoqueteTeste>(porta, "127.0.2.1"));
    SoqueteTeste demais(porta, "127.0.2.1");
    const std::string r = demais.lerTudo();
    EXPECT_EQ(statusDe(r), 503) << r;
    EXPECT_NE(r.find("Conexões demais deste endereço"), std::string::npos) << r;

    SoqueteTeste outro(porta, "127.0.2.2");
    outro.enviar(pedidoStatus);
    EXPECT_EQ(statusDe(outro.lerResposta()), 200);

    abertas.front()->fechar();
    // Lets the loop handle the close before the new connection from the same address arrives.
    sincronizar();
    SoqueteTeste denovo(porta, "127.0.2.1");
    denovo.enviar(pedidoStatus);
    EXPECT_EQ(statusDe(denovo.lerResposta()), 200) << "a closed connection frees its place";
}

TEST_F(Conexoes, SlowClientsTakeNoWorker) {
    // Two workers at most; thirty half-sent requests must not hold them.
    std::vector<std::unique_ptr<SoqueteTeste>> lentos;
    for (int i = 0; i < 30; ++i) {
        lentos.push_back(std::make_unique<SoqueteTeste>(porta, "127.0.3." + std::to_string(1 + i / 3)));
        // Content-Length says 20, but only the 6 bytes "login=" follow, so each request stays
        // incomplete.
        lentos.back()->enviar("POST /launcher_api.php?acao=login HTTP/1.1\r\nContent-Length: 20\r\n\r\nlogin=");
    }
    // These requests are answered only if the two workers are still free while thirty requests sit
    // half-sent.
    for (int i = 0; i < 5; ++i) sincronizar();
}

TEST_F(Conexoes, RequestsSentTogetherAreAnsweredInOrder) {
    SoqueteTeste s(porta, "127.0.4.1");
    // Three pipelined requests in one write; the replies come back in the same order, with the 404
    // for /nada in the middle.
    s.enviar(pedidoStatus + "GET /nada HTTP/1.1\r\n\r\n" + pedidoStatus);
    EXPECT_EQ(statusDe(s.lerResposta()), 200);
    EXPECT_EQ(statusDe(s.lerResposta()), 404);
    EXPECT_EQ(statusDe(s.lerResposta()), 200);
}

TEST_F(Conexoes, ABodyAwaitingContinueIsAskedForOnce) {
    SoqueteTeste s(porta, "127.0.4.2");
    const std::string corpo = "login=ninguem&senha=x";
    s.enviar("POST /launcher_api.php?acao=login HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
             "Expect: 100-continue\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n\r\n");
    // The interim 100 comes first; after the body arrives, the final reply is a 401 for the
    // unknown account.
    EXPECT_EQ(statusDe(s.lerResposta()), 100);
    s.enviar(corpo);
    EXPECT_EQ(statusDe(s.lerResposta()), 401);
}

TEST_F(Conexoes, ARequestThatCannotBeFramedSafelyEndsItsConnection) {
    SoqueteTeste s(porta, "127.0.4.3");
    // Two lengths: a proxy in front might read the smuggled request as part
    // of the body, or the other way round.
    s.enviar("POST /voz_api.php?acao=estado HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 38\r\n\r\n" +
             pedidoStatus);
    const std::string r = s.lerTudo();
    EXPECT_EQ(statusDe(r), 400) << r;
    EXPECT_EQ(r.find("\"login\""), std::string::npos) << "the smuggled request was answered: " << r;
    EXPECT_TRUE(s.fechouPeloServidor());
}

}  // namespace
