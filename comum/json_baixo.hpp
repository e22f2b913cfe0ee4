#pragma once
// Low-level pieces of the JSON convention's reading rules, shared by the
// generic reader and the direct readers that fill records while scanning.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace json::baixo {

inline void anexarUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid.
inline size_t sequenciaUtf8(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return n;
}

// Whether an out-of-range literal is too large (rather than too small) for a
// double: its decimal exponent, digits before the point included, is positive.
inline bool grandeDemais(std::string_view lit) {
    size_t e = lit.find_first_of("eE");
    long expoente = 0;
    if (e != std::string_view::npos) {
        size_t i = e + 1;
        bool negativo = i < lit.size() && lit[i] == '-';
        if (i < lit.size() && (lit[i] == '-' || lit[i] == '+')) ++i;
        for (; i < lit.size(); ++i) expoente = std::min(expoente * 10 + (lit[i] - '0'), 100000L);
        if (negativo) expoente = -expoente;
    }
    std::string_view mantissa = lit.substr(0, e);
    if (!mantissa.empty() && mantissa[0] == '-') mantissa.remove_prefix(1);
    size_t ponto = mantissa.find('.');
    std::string_view inteira = mantissa.substr(0, ponto);
    size_t primeiro = inteira.find_first_not_of('0');
    long digitos = primeiro == std::string_view::npos ? 0 : long(inteira.size() - primeiro);
    return expoente + digitos > 0;
}

// The four hex digits at t[p] as a number, with p moved past them; -1 (and
// p unchanged) when they are not there.
inline int hex4(std::string_view t, size_t& p) {
    if (p + 4 > t.size()) return -1;
    int v = 0;
    for (int k = 0; k < 4; ++k) {
        char c = t[p + k];
        int d = (c >= '0' && c <= '9') ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    p += 4;
    return v;
}

// The character of a \u escape whose digits gave `u`, with p just past
// them: a high surrogate followed by a low one's escape joins with it (p
// then moves past that too); a surrogate left alone becomes U+FFFD.
inline char32_t caractereDoEscape(std::string_view t, size_t& p, int u) {
    if (u >= 0xD800 && u <= 0xDBFF && t.substr(p, 2) == "\\u") {
        size_t volta = p;
        p += 2;
        int baixo = hex4(t, p);
        if (baixo >= 0xDC00 && baixo <= 0xDFFF) return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(baixo) - 0xDC00);
        p = volta;  // a lone high surrogate; the next escape stands alone
        return 0xFFFD;
    }
    if (u >= 0xD800 && u <= 0xDFFF) return 0xFFFD;
    return char32_t(u);
}

// Why a string could not be read.
enum class FalhaTexto { nenhuma, semFim, controle, escapeInvalido, uMalformado };

// The string whose opening quote is at t[p], decoded into `s` (replacing
// what it held), with p moved past the closing quote. Invalid UTF-8 becomes
// U+FFFD. On a failure p is where the string went wrong: the end of the
// text, the control character, the escape's letter, or just past a "\u"
// that lacks its four hex digits.
inline FalhaTexto lerTexto(std::string_view t, size_t& p, std::string& s) {
    ++p;
    s.clear();
    for (;;) {
        // Plain ASCII runs are copied in one go.
        size_t inicio = p;
        while (p < t.size()) {
            unsigned char c = static_cast<unsigned char>(t[p]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++p;
        }
        s.append(t.substr(inicio, p - inicio));
        if (p >= t.size()) return FalhaTexto::semFim;
        unsigned char c = static_cast<unsigned char>(t[p]);
        if (c == '"') {
            ++p;
            return FalhaTexto::nenhuma;
        }
        if (c < 0x20) return FalhaTexto::controle;
        if (c == '\\') {
            if (++p >= t.size()) return FalhaTexto::semFim;
            char e = t[p];
            switch (e) {
                case '"': case '\\': case '/': s += e; break;
                case 'b': s += '\b'; break;
                case 'f': s += '\f'; break;
                case 'n': s += '\n'; break;
                case 'r': s += '\r'; break;
                case 't': s += '\t'; break;
                case 'u': {
                    ++p;
                    int u = hex4(t, p);
                    if (u < 0) return FalhaTexto::uMalformado;
                    anexarUtf8(s, caractereDoEscape(t, p, u));
                    continue;
                }
                default: return FalhaTexto::escapeInvalido;
            }
            ++p;
            continue;
        }
        size_t n = sequenciaUtf8(t, p);
        if (n == 0) {
            anexarUtf8(s, 0xFFFD);
            ++p;
            continue;
        }
        s.append(t.substr(p, n));
        p += n;
    }
}

}  // namespace json::baixo
