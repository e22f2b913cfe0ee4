// Cryptography on Linux, from OpenSSL's libcrypto.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "plataforma/cripto.hpp"

namespace cripto {

// Holds the OpenSSL digest context behind the class's pointer, so the header needs no OpenSSL
// types. The context is freed when the object is destroyed.
struct Sha256::Estado {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Estado() { EVP_MD_CTX_free(ctx); }
};

// The hash is started here, so adicionar can be called at once on a new object.
Sha256::Sha256() : e_(std::make_unique<Estado>()) { EVP_DigestInit_ex(e_->ctx, EVP_sha256(), nullptr); }
Sha256::~Sha256() = default;

// Starts a fresh SHA-256 on the same context; needed before hashing again after digest.
void Sha256::reiniciar() { EVP_DigestInit_ex(e_->ctx, EVP_sha256(), nullptr); }

void Sha256::adicionar(std::string_view dados) { EVP_DigestUpdate(e_->ctx, dados.data(), dados.size()); }

std::string Sha256::digest() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // Finishing ends the context's current hash; for SHA-256, n comes back as 32.
    EVP_DigestFinal_ex(e_->ctx, md, &n);
    return std::string(reinterpret_cast<const char*>(md), n);
}

bool verificarEd25519(std::string_view chavePublica, std::string_view assinatura, std::string_view mensagem) {
    // Ed25519 public keys are 32 bytes and signatures 64, so other sizes are rejected before
    // OpenSSL sees them.
    if (chavePublica.size() != 32 || assinatura.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pk(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(chavePublica.data()), chavePublica.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest argument is null and the message is checked
    // in one EVP_DigestVerify call.
    if (!pk || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pk.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(assinatura.data()), assinatura.size(),
                            reinterpret_cast<const unsigned char*>(mensagem.data()), mensagem.size()) == 1;
}

bool aleatorio(void* destino, size_t n) { return RAND_bytes(static_cast<unsigned char*>(destino), int(n)) == 1; }

// OPENSSL_cleanse is used so the compiler cannot drop the wipe of memory that is about to be
// freed.
void apagar(void* p, size_t n) { OPENSSL_cleanse(p, n); }

}  // namespace cripto
