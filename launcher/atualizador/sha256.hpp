#pragma once
// SHA-256 through OpenSSL's EVP interface (which uses the CPU's SHA
// instructions when there are any).
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
    void adicionar(std::string_view dados) { EVP_DigestUpdate(ctx_.get(), dados.data(), dados.size()); }
    // Starts a new digest in the same context (no allocation).
    void reiniciar() { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
    // The digest as 64 lower-case hex digits, high half of each byte first.
    std::string hex() {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx_.get(), md, &n);
        static constexpr char d[] = "0123456789abcdef";
        std::string s(size_t(n) * 2, '0');
        for (unsigned i = 0; i < n; ++i) {
            s[2 * i] = d[md[i] >> 4];
            s[2 * i + 1] = d[md[i] & 0xF];
        }
        return s;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};
