/*
 * Seals and opens the stored account key with AES-256-GCM under the master key the secret store
 * gives. `cifrar` lays out nonce, ciphertext and tag in one block, and `decifrar` splits that same
 * layout back, letting the tag check reject any change. The public functions wrap these with
 * base64 and the store. Every failure yields an empty text, and the master key is wiped once it
 * has been used.
 */
#include "sessao/chave.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "base/estado.hpp"
#include "plataforma/cofre.hpp"
#include "comum/base64.hpp"

namespace sessao {

namespace {

constexpr int tamanhoNonce = 12;
constexpr int tamanhoTag = 16;

using Contexto = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// Wipes a text that held key material before it is released.
struct Apagar {
    std::string& s;
    ~Apagar() { OPENSSL_cleanse(s.data(), s.size()); }
};

bool cifrar(const std::string& mestra, const std::string& claro, std::string& saida) {
    Contexto ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string nonce(tamanhoNonce, '\0');
    // Each call draws a fresh random nonce; with GCM, a nonce must never repeat under one key.
    if (!ctx || RAND_bytes(bytes(nonce), tamanhoNonce) != 1) return false;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(mestra), bytes(nonce)) != 1) return false;
    // This leaves room for one block more than the input. GCM adds no padding, so the resize below
    // trims the buffer to the input's length.
    std::string cifrado(claro.size() + 16, '\0');
    int n = 0, fim = 0;
    if (EVP_EncryptUpdate(ctx.get(), bytes(cifrado), &n, bytes(claro), int(claro.size())) != 1) return false;
    if (EVP_EncryptFinal_ex(ctx.get(), bytes(cifrado) + n, &fim) != 1) return false;
    cifrado.resize(size_t(n + fim));
    std::string tag(tamanhoTag, '\0');
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tamanhoTag, bytes(tag)) != 1) return false;
    // For example, a 40-byte key yields 12 + 40 + 16 = 68 bytes, which become 92 characters once
    // base64-encoded.
    saida = nonce + cifrado + tag;
    return true;
}

bool decifrar(const std::string& mestra, const std::string& bloco, std::string& claro) {
    // At least one byte of ciphertext is required; an empty key is never sealed, because
    // `protegerChave` returns empty before sealing.
    if (bloco.size() <= size_t(tamanhoNonce + tamanhoTag)) return false;
    std::string nonce = bloco.substr(0, tamanhoNonce);
    std::string cifrado = bloco.substr(tamanhoNonce, bloco.size() - tamanhoNonce - tamanhoTag);
    std::string tag = bloco.substr(bloco.size() - tamanhoTag);
    Contexto ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return false;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(mestra), bytes(nonce)) != 1) return false;
    claro.assign(cifrado.size() + 16, '\0');
    int n = 0, fim = 0;
    if (EVP_DecryptUpdate(ctx.get(), bytes(claro), &n, bytes(cifrado), int(cifrado.size())) != 1) return false;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tamanhoTag, bytes(tag)) != 1) return false;
    // The tag check: a wrong master key or any changed byte fails here.
    if (EVP_DecryptFinal_ex(ctx.get(), bytes(claro) + n, &fim) != 1) return false;
    claro.resize(size_t(n + fim));
    return true;
}

}  // namespace

std::string protegerChave(Cofre& cofre, const std::string& chave) {
    if (chave.empty()) return {};
    auto mestra = cofre.chaveMestra(true);
    // A master key of the wrong size is treated like no key at all.
    if (!mestra || mestra->size() != Cofre::tamanhoChave) return {};
    // `Apagar` wipes the master key when this scope ends, on every return path.
    Apagar a{*mestra};
    std::string bloco;
    if (!cifrar(*mestra, chave, bloco)) return {};
    return base64::codificar(bloco);
}

std::string abrirChave(Cofre& cofre, const std::string& guardada) {
    auto bloco = base64::decodificar(guardada);
    // Nothing that could hold a key: the store is not asked at all.
    if (!bloco || bloco->size() <= size_t(tamanhoNonce + tamanhoTag)) return {};
    auto mestra = cofre.chaveMestra(false);
    if (!mestra || mestra->size() != Cofre::tamanhoChave) return {};
    Apagar a{*mestra};
    std::string claro;
    if (!decifrar(*mestra, *bloco, claro)) {
        // A failed open may have left partial plaintext in `claro`, so it is wiped before
        // returning.
        OPENSSL_cleanse(claro.data(), claro.size());
        return {};
    }
    return claro;
}

std::string lerChave(Estado& estado, Cofre& cofre) {
    std::string guardada = estado.lerConfig([](const Config& c) { return c.Chave; });
    return abrirChave(cofre, guardada);
}

}  // namespace sessao
