/*
 * Percent-encodes and decodes form text. The writers copy unreserved bytes, turn a space into "+"
 * in form parts, and escape every other byte as upper-case "%XX". The reader splits on "&", then
 * on the first "=", and decodes both sides into a map that refuses a repeated name. One bad escape
 * fails the whole form.
 */
#include "comum/formulario.hpp"

namespace {

constexpr char hex[] = "0123456789ABCDEF";

bool livre(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

// A path segment also keeps $ & + : = @ as they are, and a space is escaped rather than turned
// into "+".
bool livreNoSegmento(unsigned char c) {
    switch (c) {
        case '$': case '&': case '+': case ':': case '=': case '@':
            return true;
        default:
            return livre(c);
    }
}

void escapar(std::string& saida, unsigned char c) {
    saida += '%';
    // The high nibble comes first: byte 0x2F becomes "%2F".
    saida += hex[c >> 4];
    saida += hex[c & 15];
}

void codificarParte(std::string& saida, std::string_view texto) {
    for (unsigned char c : texto) {
        if (livre(c)) saida += char(c);
        else if (c == ' ') saida += '+';
        else escapar(saida, c);
    }
}

int valorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Resultado<std::string> decodificar(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            r += ' ';
        } else if (s[i] == '%') {
            // Two characters must follow "%": "%4" or a lone "%" at the end fails, and "%41"
            // becomes "A" with i skipping both digits.
            int alto = i + 2 < s.size() ? valorHex(s[i + 1]) : -1;
            int baixo = i + 2 < s.size() ? valorHex(s[i + 2]) : -1;
            if (alto < 0 || baixo < 0) return Erro::simples("formulário malformado: escape % inválido");
            r += char(alto * 16 + baixo);
            i += 2;
        } else {
            r += s[i];
        }
    }
    return r;
}

}  // namespace

Resultado<Campos> lerFormulario(std::string_view texto) {
    Campos campos;
    size_t inicio = 0;
    // The <= lets an empty text, or one ending in "&", take one last pass; empty pairs such as the
    // middle of "a=1&&b=2" are skipped.
    while (inicio <= texto.size()) {
        size_t fim = texto.find('&', inicio);
        if (fim == std::string_view::npos) fim = texto.size();
        std::string_view par = texto.substr(inicio, fim - inicio);
        if (!par.empty()) {
            size_t igual = par.find('=');
            auto nome = decodificar(par.substr(0, igual));
            if (!nome) return nome.erro();
            // Without "=" the value is empty ("a" reads as a=""); only the first "=" splits, so
            // "a=b=c" gives the value "b=c".
            auto valor = decodificar(igual == std::string_view::npos ? std::string_view() : par.substr(igual + 1));
            if (!valor) return valor.erro();
            // Names are compared after decoding, so "a" and "%61" count as the same field.
            if (!campos.emplace(std::move(*nome), std::move(*valor)).second)
                return Erro::simples("formulário malformado: campo repetido");
        }
        inicio = fim + 1;
    }
    return campos;
}

std::string_view consultaDe(std::string_view alvo) {
    size_t q = alvo.find('?');
    // Everything after the first "?" is returned, a "#" fragment included.
    return q == std::string_view::npos ? std::string_view() : alvo.substr(q + 1);
}

void acrescentarCampo(std::string& saida, std::string_view nome, std::string_view valor) {
    if (!saida.empty()) saida += '&';
    codificarParte(saida, nome);
    saida += '=';
    codificarParte(saida, valor);
}

void escaparSegmento(std::string& saida, std::string_view segmento) {
    for (unsigned char c : segmento) {
        if (livreNoSegmento(c)) saida += char(c);
        else escapar(saida, c);
    }
}
