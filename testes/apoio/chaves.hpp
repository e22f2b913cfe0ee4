#pragma once
// An Ed25519 key pair made for a test: its public key and signatures in the
// base64 form a launcher build and a manifest carry them.
#include <openssl/evp.h>

#include <string>

#include "comum/base64.hpp"

class Chaves {
public:
    Chaves() {
        EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(c);
        EVP_PKEY_keygen(c, &chave_);
        EVP_PKEY_CTX_free(c);
    }
    ~Chaves() { EVP_PKEY_free(chave_); }
    Chaves(const Chaves&) = delete;
    Chaves& operator=(const Chaves&) = delete;

    std::string publica() const {
        unsigned char b[32];
        size_t n = sizeof b;
        EVP_PKEY_get_raw_public_key(chave_, b, &n);
        return base64::codificar(std::string(reinterpret_cast<char*>(b), n));
    }
    std::string assinar(const std::string& dados) const {
        EVP_MD_CTX* c = EVP_MD_CTX_new();
        EVP_DigestSignInit(c, nullptr, nullptr, nullptr, chave_);
        unsigned char s[64];
        size_t n = sizeof s;
        EVP_DigestSign(c, s, &n, reinterpret_cast<const unsigned char*>(dados.data()), dados.size());
        EVP_MD_CTX_free(c);
        return base64::codificar(std::string(reinterpret_cast<char*>(s), n));
    }

private:
    EVP_PKEY* chave_ = nullptr;
};
