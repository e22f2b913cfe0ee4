// Compact JSON writer. Strings are made safe to paste inside an HTML <script>:
// <, > and & and the two JavaScript line separators are written as escapes.
#include <charconv>
#include <cmath>

#include "comum/json_valor.hpp"

namespace json {

void escreverTexto(std::string& saida, std::string_view bruto) {
    static const char* hex = "0123456789abcdef";
    std::string s = utf8Valido(bruto);
    saida += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': saida += "\\\""; continue;
            case '\\': saida += "\\\\"; continue;
            case '\n': saida += "\\n"; continue;
            case '\r': saida += "\\r"; continue;
            case '\t': saida += "\\t"; continue;
            case '<': case '>': case '&':
                saida += "\\u00";
                saida += hex[c >> 4];
                saida += hex[c & 15];
                continue;
            default: break;
        }
        if (c < 0x20) {
            saida += "\\u00";
            saida += hex[c >> 4];
            saida += hex[c & 15];
        } else if (c == 0xE2 && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
            saida += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            saida += char(c);
        }
    }
    saida += '"';
}

// Shortest text that reads back as the same double: plain decimal from 1e-6
// up to (not including) 1e21, exponent form outside that range.
bool escreverNumero(std::string& saida, double d) {
    if (!std::isfinite(d)) return false;
    char buf[64];
    double a = std::fabs(d);
    // Zero always takes the fixed form, giving "0" or "-0"; 1e21 and 1e-7 fall outside the fixed
    // range and switch to scientific.
    auto fmt = (a == 0 || (a >= 1e-6 && a < 1e21)) ? std::chars_format::fixed : std::chars_format::scientific;
    auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, d, fmt);
    (void)ec;
    std::string n(buf, fim);
    if (fmt == std::chars_format::scientific) {
        // "1e-07" -> "1e-7"
        auto e = n.find('e');
        // Drops a single leading zero of the exponent only when another digit follows it, so
        // "1e-07" becomes "1e-7" while "1e-100" is left as it is.
        if (e != std::string::npos && e + 2 < n.size() && n[e + 2] == '0' && e + 3 < n.size()) n.erase(e + 2, 1);
    }
    saida += n;
    return true;
}

// falhou is shared across the whole recursion. A non-finite number sets it but still writes null,
// so the text stays well formed. Object members come out in the map's byte order of keys.
void escreverValor(std::string& saida, const Valor& v, bool& falhou) {
    switch (v.tipo()) {
        case Valor::Tipo::nulo: saida += "null"; break;
        case Valor::Tipo::booleano: saida += v.booleano() ? "true" : "false"; break;
        case Valor::Tipo::numero:
            if (!escreverNumero(saida, v.numero().valor)) { falhou = true; saida += "null"; }
            break;
        case Valor::Tipo::texto: escreverTexto(saida, v.texto()); break;
        case Valor::Tipo::lista: {
            saida += '[';
            bool primeiro = true;
            for (const auto& item : v.lista()) {
                if (!primeiro) saida += ',';
                primeiro = false;
                escreverValor(saida, item, falhou);
            }
            saida += ']';
            break;
        }
        case Valor::Tipo::objeto: {
            saida += '{';
            bool primeiro = true;
            for (const auto& [k, item] : v.objeto()) {
                if (!primeiro) saida += ',';
                primeiro = false;
                escreverTexto(saida, k);
                saida += ':';
                escreverValor(saida, item, falhou);
            }
            saida += '}';
            break;
        }
    }
}

Resultado<std::string> codificar(const Valor& v) {
    std::string s;
    bool falhou = false;
    escreverValor(s, v, falhou);
    if (falhou) return Erro::simples("json: número não representável (NaN ou infinito)");
    return s;
}

// Unlike codificar, this ignores the failure flag, so a NaN or infinity silently appears as null.
std::string escrever(const Valor& v) {
    std::string s;
    bool falhou = false;
    escreverValor(s, v, falhou);
    return s;
}

}  // namespace json
