#pragma once
// SHA-256 as the manifest writes digests: 64 lower-case hex digits. The
// hashing itself is the platform's (OpenSSL's EVP on Linux, which uses the
// CPU's SHA instructions when there are any; CNG on Windows).
#include <string>
#include <string_view>

#include "plataforma/cripto.hpp"

class Sha256 {
public:
    void adicionar(std::string_view dados) { h_.adicionar(dados); }
    // Starts a new digest in the same object.
    void reiniciar() { h_.reiniciar(); }
    // The digest as 64 lower-case hex digits, high half of each byte first.
    std::string hex() {
        static constexpr char d[] = "0123456789abcdef";
        std::string digest = h_.digest();
        std::string s(digest.size() * 2, '0');
        for (size_t i = 0; i < digest.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(digest[i]);
            s[2 * i] = d[c >> 4];
            s[2 * i + 1] = d[c & 0xF];
        }
        return s;
    }

private:
    cripto::Sha256 h_;
};
