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
    // The digest, high half of each byte first. The object is spent afterwards.
    std::string hex() {
        static constexpr char d[] = "0123456789abcdef";
        std::string s;
        for (unsigned char c : h_.digest()) {
            s += d[c >> 4];
            s += d[c & 0xF];
        }
        return s;
    }

private:
    cripto::Sha256 h_;
};
