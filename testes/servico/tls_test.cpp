// HTTPS through the same connection loop: the handshake runs in the loop,
// within the first request's deadline, and replies go out through TLS.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>

#include "servico/patch.hpp"
#include "servico_fixture.hpp"
#include "soquete_teste.hpp"

namespace {

// A throw-away self-signed certificate for 127.0.0.1 and its key, as PEM files.
void gerarCertificado(const fs::path& certificado, const fs::path& chave) {
    EVP_PKEY* k = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, k);
    X509_NAME* nome = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x, nome);
    X509_sign(x, k, EVP_sha256());
    FILE* f = std::fopen(certificado.c_str(), "w");
    PEM_write_X509(f, x);
    std::fclose(f);
    f = std::fopen(chave.c_str(), "w");
    PEM_write_PrivateKey(f, k, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(x);
    EVP_PKEY_free(k);
}

// Runs the server with TLS, a connection clock of its own that starts at 0, a 1000 ms request
// deadline and exactly one worker.
class Https : public ServicoTeste {
protected:
    std::atomic<int64_t> relogio{0};

    void configurar(ConfigServidor& c) override {
        // SetUp has just removed raiz, and the certificate files must exist before the server is
        // built.
        fs::create_directories(raiz);
        gerarCertificado(raiz / "cert.pem", raiz / "chave.pem");
        c.certificado = raiz / "cert.pem";
        c.chavePrivada = raiz / "chave.pem";
        c.relogioConexoes = [this] { return relogio.load(); };
        c.recepcao.prazoPedidoMs = 1000;
        c.recepcao.trabalhadoresProntos = 1;
        c.recepcao.trabalhadoresMaximos = 1;
    }

    std::unique_ptr<httplib::SSLClient> clienteTls() {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", porta);
        // The certificate is self-signed, so verification is off; the 5-second read timeout keeps
        // a stalled reply from hanging the test.
        c->enable_server_certificate_verification(false);
        c->set_read_timeout(5);
        return c;
    }
};

TEST_F(Https, EveryEndpointAnswersOverTls) {
    auto cliente = clienteTls();
    auto& c = *cliente;
    for (int i = 0; i < 3; ++i) {  // one kept-alive connection
        auto r = c.Get("/status.php");
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, R"({"login":false,"game":false,"online":0})");
    }
    auto login = c.Post("/launcher_api.php?acao=login", "login=ninguem&senha=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    // An unknown account is refused with 401 over TLS as well.
    EXPECT_EQ(login->status, 401);

    const fs::path jogo = raiz / "jogo";
    fs::create_directories(jogo / "system");
    // A 3,000,000-byte client checks that a large body arrives whole through TLS.
    std::ofstream(jogo / "system" / "qz.exe", std::ios::binary) << std::string(3'000'000, 'q');
    OpcoesPublicar op;
    op.jogo = jogo;
    auto pub = publicar(raiz / "dados", op);
    ASSERT_TRUE(pub.ok()) << pub.erro().texto();
    // The client is the only file, so it is the first manifest entry.
    auto arquivo = c.Get("/patch/arquivos/system/qz.exe?v=" + pub->manifest.Arquivos[0].Sha256.substr(0, 16));
    ASSERT_TRUE(arquivo);
    EXPECT_EQ(arquivo->status, 200);
    EXPECT_EQ(arquivo->body, std::string(3'000'000, 'q'));
}

// calado connects and sends nothing; meio sends only the first bytes of a handshake. With one
// worker, the TLS client still gets its 200, so neither connection holds that worker.
TEST_F(Https, AClientThatNeverFinishesItsHandshakeHoldsNoWorkerAndIsCut) {
    // One worker only: a connection stuck before or in its handshake must not take it.
    SoqueteTeste calado(porta, "127.0.20.1");
    SoqueteTeste meio(porta, "127.0.20.2");
    meio.enviar(std::string("\x16\x03\x01\x00\x40", 5));  // the start of a ClientHello, and no more
    auto cliente = clienteTls();
    auto& c = *cliente;
    auto r = c.Get("/status.php");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // Moving the connection clock forward 1000 ms reaches the request deadline; both connections
    // must then be closed by the server, not by the five-second read timeout, and calado receives
    // no bytes at all.
    relogio += 1000;
    EXPECT_EQ(calado.lerTudo(), "");
    EXPECT_TRUE(calado.fechouPeloServidor());
    meio.lerTudo();
    EXPECT_TRUE(meio.fechouPeloServidor());
}

}  // namespace
