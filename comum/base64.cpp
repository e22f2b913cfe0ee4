/*
 * Encodes bytes three at a time into four alphabet characters, padding a short final group with
 * "=", and decodes strictly: CR and LF are dropped first, then the rest must be whole
 * four-character quanta of alphabet characters with padding only at the end.
 */
#include "comum/base64.hpp"

#include <algorithm>
#include <cstdint>

namespace base64 {

namespace {

constexpr const char* alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valor(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string codificar(std::string_view bytes) {
    std::string s;
    // Each started group of three bytes gives four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    s.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t bloco = 0;
        for (size_t j = 0; j < 3; ++j) bloco = bloco << 8 | (j < n ? uint8_t(bytes[i + j]) : 0);
        // j <= n writes n + 1 characters and pads the rest, so "M" gives "TQ==" and two bytes give
        // three characters and one "=".
        for (size_t j = 0; j < 4; ++j) s += j <= n ? alfabeto[(bloco >> (18 - 6 * j)) & 63] : '=';
    }
    return s;
}

std::optional<std::string> decodificar(std::string_view texto) {
    std::string limpo;
    for (char c : texto)
        if (c != '\r' && c != '\n') limpo += c;
    if (limpo.size() % 4) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < limpo.size(); i += 4) {
        bool ultimo = i + 4 == limpo.size();
        int pad = 0;
        uint32_t bloco = 0;
        for (size_t j = 0; j < 4; ++j) {
            char c = limpo[i + j];
            if (c == '=') {
                // Padding only in the last two places of the last quantum.
                if (!ultimo || j < 2) return std::nullopt;
                ++pad;
                // Padding shifts in zero bits so the kept bytes stay at the top of the 24-bit
                // block; `pad` then says how many trailing bytes to drop.
                bloco <<= 6;
                continue;
            }
            int v = valor(c);
            // A character after "=" in the same quantum fails, so "ab=c" is refused.
            if (v < 0 || pad) return std::nullopt;
            bloco = bloco << 6 | uint32_t(v);
        }
        out += char(bloco >> 16);
        if (pad < 2) out += char(bloco >> 8 & 255);
        if (pad < 1) out += char(bloco & 255);
    }
    return out;
}

}  // namespace base64
