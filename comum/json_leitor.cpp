// JSON parser (RFC 8259) with a nesting limit. Invalid UTF-8 and lone
// surrogate escapes inside strings are accepted and become U+FFFD.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "comum/json_baixo.hpp"
#include "comum/json_valor.hpp"

namespace json {
namespace {

using baixo::anexarUtf8;
using baixo::grandeDemais;
using baixo::sequenciaUtf8;

class Leitor {
public:
    explicit Leitor(std::string_view t) : t_(t) {}

    // With exigirFim false, as analisarPrimeiro uses it, anything after the first value and its
    // trailing white space is left unread. With true, any other byte there is an error, and its
    // position is that byte's offset.
    Resultado<Valor> documento(bool exigirFim) {
        espacos();
        auto v = valor(0);
        if (!v) return v;
        espacos();
        if (exigirFim && p_ != t_.size()) return erro("dados depois do valor JSON");
        return v;
    }

private:
    // Positions are byte offsets into the text where the problem was found, so for "[1,x]" the
    // message names position 3.
    Erro erro(const std::string& oque) const {
        return Erro::simples("JSON inválido na posição " + std::to_string(p_) + ": " + oque);
    }
    bool fim() const { return p_ >= t_.size(); }
    char atual() const { return t_[p_]; }
    void espacos() {
        while (!fim() && (atual() == ' ' || atual() == '\t' || atual() == '\n' || atual() == '\r')) ++p_;
    }
    // substr clamps at the end of the text, so a truncated "tru" simply fails to match. p_ never
    // exceeds the size, which keeps substr from throwing.
    bool palavra(std::string_view w) {
        if (t_.substr(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }

    // Depth grows only on entering a container: the top-level '[' gets depth 1 and the 513th
    // nested bracket is refused. A 't', 'f' or 'n' that does not spell its keyword falls through
    // to the generic error.
    Resultado<Valor> valor(int profundidade) {
        if (fim()) return erro("fim inesperado");
        switch (atual()) {
            case '{': return objeto(profundidade + 1);
            case '[': return lista(profundidade + 1);
            case '"': {
                auto s = texto();
                if (!s) return s.erro();
                return Valor(std::move(*s));
            }
            case 't': if (palavra("true")) return Valor(true); break;
            case 'f': if (palavra("false")) return Valor(false); break;
            case 'n': if (palavra("null")) return Valor(); break;
            default: return numero();
        }
        return erro("valor inesperado");
    }

    Resultado<Valor> objeto(int profundidade) {
        if (profundidade > profundidadeMaxima) return erro("aninhamento profundo demais");
        ++p_;
        Objeto o;
        espacos();
        if (!fim() && atual() == '}') { ++p_; return Valor(std::move(o)); }
        for (;;) {
            espacos();
            if (fim() || atual() != '"') return erro("esperava o nome de um membro");
            auto nome = texto();
            if (!nome) return nome.erro();
            espacos();
            if (fim() || atual() != ':') return erro("esperava ':'");
            ++p_;
            espacos();
            auto v = valor(profundidade);
            if (!v) return v;
            // A repeated member name keeps the last value, so {"a":1,"a":2} reads with a equal to
            // 2. A comma followed by '}' fails at the member-name check, so a trailing comma is
            // refused.
            o.insert_or_assign(std::move(*nome), std::move(*v));
            espacos();
            if (fim()) return erro("fim inesperado");
            if (atual() == ',') { ++p_; continue; }
            if (atual() == '}') { ++p_; return Valor(std::move(o)); }
            return erro("esperava ',' ou '}'");
        }
    }

    Resultado<Valor> lista(int profundidade) {
        if (profundidade > profundidadeMaxima) return erro("aninhamento profundo demais");
        ++p_;
        Lista l;
        espacos();
        if (!fim() && atual() == ']') { ++p_; return Valor(std::move(l)); }
        for (;;) {
            espacos();
            // After a comma the next token must be a value; a trailing ']' reaches numero and
            // fails as an unexpected value.
            auto v = valor(profundidade);
            if (!v) return v;
            l.push_back(std::move(*v));
            espacos();
            if (fim()) return erro("fim inesperado");
            if (atual() == ',') { ++p_; continue; }
            if (atual() == ']') { ++p_; return Valor(std::move(l)); }
            return erro("esperava ',' ou ']'");
        }
    }

    bool digito() const { return !fim() && atual() >= '0' && atual() <= '9'; }

    Resultado<Valor> numero() {
        size_t inicio = p_;
        if (!fim() && atual() == '-') ++p_;
        if (!digito()) return erro("valor inesperado");
        // A leading zero stands alone. In "01" only the 0 is taken, and the 1 then fails in the
        // caller as unexpected text.
        if (atual() == '0') ++p_;
        else while (digito()) ++p_;
        if (!fim() && atual() == '.') {
            ++p_;
            if (!digito()) return erro("número malformado");
            while (digito()) ++p_;
        }
        if (!fim() && (atual() == 'e' || atual() == 'E')) {
            ++p_;
            if (!fim() && (atual() == '+' || atual() == '-')) ++p_;
            if (!digito()) return erro("número malformado");
            while (digito()) ++p_;
        }
        std::string_view lit = t_.substr(inicio, p_ - inicio);
        double d = 0;
        auto [fimNum, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), d);
        // from_chars reports out of range in both directions, and grandeDemais tells them apart.
        // "1e-400" becomes zero with its sign kept, while "1e400" is an error.
        if (ec == std::errc::result_out_of_range && !grandeDemais(lit)) {
            ec = {};  // underflow: the closest double is zero
            d = lit[0] == '-' ? -0.0 : 0.0;
        }
        if (ec != std::errc() || fimNum != lit.data() + lit.size()) return erro("número fora do alcance");
        // The literal is copied, so the returned value does not refer to the parsed text.
        return Valor(Numero{d, std::string(lit)});
    }

    // A string at its opening quote.
    Resultado<std::string> texto() {
        std::string s;
        // lerTexto leaves p_ where the string went wrong, so each error reports that spot, e.g.
        // the escape's letter for "\q".
        switch (baixo::lerTexto(t_, p_, s)) {
            case baixo::FalhaTexto::nenhuma: return s;
            case baixo::FalhaTexto::semFim: return erro("texto sem fim");
            case baixo::FalhaTexto::controle: return erro("caractere de controle dentro de um texto");
            case baixo::FalhaTexto::escapeInvalido: return erro("escape inválido");
            case baixo::FalhaTexto::uMalformado: return erro("escape \\u malformado");
        }
        return erro("texto inválido");
    }

    // The Leitor only views the text, so the text must outlive it. That holds for the temporaries
    // created in analisar and analisarPrimeiro.
    std::string_view t_;
    size_t p_ = 0;
};

// Folds only ASCII A to Z, by adding 32. Bytes of 0x80 and above must match exactly, so "É" and
// "é" differ.
bool iguaisSemCaixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

Resultado<Valor> analisar(std::string_view texto) { return Leitor(texto).documento(true); }
Resultado<Valor> analisarPrimeiro(std::string_view texto) { return Leitor(texto).documento(false); }

// Each invalid byte becomes one U+FFFD and scanning resumes at the next byte. The reserve is only
// a lower bound, since one bad byte grows into three.
std::string utf8Valido(std::string_view bytes) {
    std::string s;
    s.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t n = sequenciaUtf8(bytes, i);
        if (n == 0) { anexarUtf8(s, 0xFFFD); ++i; continue; }
        s.append(bytes.substr(i, n));
        i += n;
    }
    return s;
}

const Valor* Valor::membro(std::string_view nome) const {
    if (!ehObjeto()) return nullptr;
    const auto& o = objeto();
    if (auto it = o.find(nome); it != o.end()) return &it->second;
    // The fallback is a linear scan in byte order of keys. With both "NOME" and "Nome" present, a
    // lookup of "nome" returns the "NOME" member.
    for (const auto& [k, v] : o)
        if (iguaisSemCaixa(k, nome)) return &v;
    return nullptr;
}

bool operator==(const Valor& a, const Valor& b) {
    if (a.tipo() != b.tipo()) return false;
    switch (a.tipo()) {
        case Valor::Tipo::nulo: return true;
        case Valor::Tipo::booleano: return a.booleano() == b.booleano();
        // Numbers compare by their double only: "1" and "1.0" are equal whatever their literals,
        // and NaN never equals itself.
        case Valor::Tipo::numero: return a.numero().valor == b.numero().valor;
        case Valor::Tipo::texto: return a.texto() == b.texto();
        case Valor::Tipo::lista: return a.lista() == b.lista();
        case Valor::Tipo::objeto: return a.objeto() == b.objeto();
    }
    return false;
}

// Supplies the type name used in the record reader's type-mismatch messages.
const char* nomeTipo(Valor::Tipo t) {
    switch (t) {
        case Valor::Tipo::nulo: return "null";
        case Valor::Tipo::booleano: return "booleano";
        case Valor::Tipo::numero: return "número";
        case Valor::Tipo::texto: return "texto";
        case Valor::Tipo::lista: return "lista";
        case Valor::Tipo::objeto: return "objeto";
    }
    return "?";
}

}  // namespace json
