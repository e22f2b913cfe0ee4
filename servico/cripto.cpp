/*
 * Wraps OpenSSL for the service: random bytes, lower-case hex, SHA-256 of text or of a file,
 * PBKDF2-HMAC-SHA256, constant-time comparison, and Ed25519 signing and key generation. Failures
 * come back as Resultado errors carrying a Portuguese message rather than OpenSSL codes. The
 * unique_ptr aliases pair each OpenSSL or C object with its free function, so keys, digest
 * contexts and files are released on every early return.
 */
#include "servico/cripto.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "comum/base64.hpp"

namespace cripto {
namespace {

struct LiberaChave { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
struct LiberaMd { void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); } };
struct FechaArquivo { void operator()(FILE* f) const { std::fclose(f); } };
using Chave = std::unique_ptr<EVP_PKEY, LiberaChave>;
using ContextoMd = std::unique_ptr<EVP_MD_CTX, LiberaMd>;
using Arquivo = std::unique_ptr<FILE, FechaArquivo>;

Resultado<std::string> lerArquivo(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f) return Erro::simples("não consegui abrir " + caminho.string());
    // Reads the whole file into memory; bad() then separates a read error from the normal end of
    // file.
    std::string dados((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) return Erro::simples("não consegui ler " + caminho.string());
    return dados;
}

}  // namespace

Resultado<std::string> aleatorio(size_t n) {
    std::string s(n, '\0');
    // n is narrowed to int for RAND_bytes, which fills the already sized string in place.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), int(n)) != 1)
        return Erro::simples("gerador aleatório indisponível");
    return s;
}

std::string hex(std::string_view bytes) {
    static constexpr char digitos[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // The high nibble comes first: byte 0xA7 becomes "a" then "7".
        s += digitos[c >> 4];
        s += digitos[c & 15];
    }
    return s;
}

std::string sha256Hex(std::string_view dados) {
    std::array<unsigned char, 32> md{};
    // n receives the number of digest bytes written, 32 for SHA-256.
    unsigned int n = 0;
    EVP_Digest(dados.data(), dados.size(), md.data(), &n, EVP_sha256(), nullptr);
    return hex(std::string_view(reinterpret_cast<const char*>(md.data()), n));
}

Resultado<std::string> sha256Arquivo(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f) return Erro::simples("não consegui abrir " + caminho.string());
    ContextoMd ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return Erro::simples("SHA-256 indisponível");
    // A 1 MiB buffer keeps memory use flat however large the file is.
    std::vector<char> bloco(1 << 20);
    // The last read sets eof and fail but still reports its partial bytes through gcount, so they
    // are hashed before the loop ends.
    while (f) {
        f.read(bloco.data(), std::streamsize(bloco.size()));
        if (f.gcount() > 0) EVP_DigestUpdate(ctx.get(), bloco.data(), size_t(f.gcount()));
    }
    if (f.bad()) return Erro::simples("não consegui ler " + caminho.string());
    std::array<unsigned char, 32> md{};
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx.get(), md.data(), &n);
    return hex(std::string_view(reinterpret_cast<const char*>(md.data()), n));
}

Resultado<std::string> pbkdf2(std::string_view senha, std::string_view sal, int iteracoes) {
    std::string saida(32, '\0');
    if (PKCS5_PBKDF2_HMAC(senha.data(), int(senha.size()), reinterpret_cast<const unsigned char*>(sal.data()),
                          int(sal.size()), iteracoes, EVP_sha256(), int(saida.size()),
                          reinterpret_cast<unsigned char*>(saida.data())) != 1)
        return Erro::simples("PBKDF2 falhou");
    return saida;
}

bool iguaisEmTempoConstante(std::string_view a, std::string_view b) {
    // Unequal lengths give false at once; only inputs of equal length reach CRYPTO_memcmp.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Resultado<std::string> assinarArquivo(const std::filesystem::path& chavePem,
                                      const std::filesystem::path& arquivo) {
    Arquivo f(std::fopen(chavePem.c_str(), "rb"));
    if (!f) return Erro::simples("não consegui abrir a chave de assinatura " + chavePem.string());
    Chave chave(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
    // Other key types are rejected, since the 64-byte signature buffer below fits Ed25519.
    if (!chave || EVP_PKEY_get_id(chave.get()) != EVP_PKEY_ED25519)
        return Erro::simples("a chave de assinatura não é uma chave privada Ed25519 em PEM");
    auto dados = lerArquivo(arquivo);
    if (!dados) return dados.erro();
    ContextoMd ctx(EVP_MD_CTX_new());
    std::string assinatura(64, '\0');
    size_t n = assinatura.size();
    // Ed25519 signs in one shot with no separate digest, hence the null digest and a single
    // EVP_DigestSign call over the whole file.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, chave.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &n,
                       reinterpret_cast<const unsigned char*>(dados->data()), dados->size()) != 1)
        return Erro::simples("a assinatura Ed25519 falhou");
    assinatura.resize(n);
    return base64::codificar(assinatura);
}

Resultado<std::string> gerarChaveAssinatura(const std::filesystem::path& chavePem) {
    Chave chave(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!chave) return Erro::simples("não consegui gerar a chave Ed25519");
    // Created exclusively and owner-only, so an existing key is never replaced
    // and the secret is never readable by others, not even for a moment.
    int fd = ::open(chavePem.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return Erro::simples("não consegui criar " + chavePem.string() + " (já existe?)");
    // On success the FILE owns fd and fclose closes it; if fdopen fails, the descriptor has to be
    // closed by hand.
    Arquivo f(::fdopen(fd, "wb"));
    if (!f) {
        ::close(fd);
        return Erro::simples("não consegui gravar " + chavePem.string());
    }
    if (PEM_write_PrivateKey(f.get(), chave.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return Erro::simples("não consegui gravar " + chavePem.string());
    std::string publica(32, '\0');
    size_t n = publica.size();
    // The public half is taken as raw bytes, 32 for Ed25519, not as PEM.
    if (EVP_PKEY_get_raw_public_key(chave.get(), reinterpret_cast<unsigned char*>(publica.data()), &n) != 1)
        return Erro::simples("não consegui ler a chave pública");
    publica.resize(n);
    return base64::codificar(publica);
}

}  // namespace cripto
