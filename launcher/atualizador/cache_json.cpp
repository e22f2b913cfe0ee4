// "patch_cache.json" read and written directly: the entries are filled while
// the text is scanned, and written straight from them, instead of going
// through a free-form JSON tree (for 100k files that tree costs more than
// checking the files themselves). The reading rules are those of the
// project's JSON reader, so the result is the one the generic decoder gives:
// one JSON object or nothing, member names exact first and then without
// regard to letter case, unknown members ignored, null or a wrong type
// leaving a field zero or empty, the last of two equal names winning,
// invalid UTF-8 read as U+FFFD, numbers out of a double's range refused.
#include <algorithm>
#include <charconv>

#include "atualizador/cache.hpp"
#include "comum/json_baixo.hpp"

namespace {

constexpr int profundidadeMaxima = json::profundidadeMaxima;

using json::baixo::grandeDemais;

// What one member value did to a field: the value it leaves, given that the
// field started out zero or empty.
struct Numero {
    std::optional<int64_t> exato, semCaixa;
    int64_t final() const { return exato ? *exato : semCaixa.value_or(0); }
};
struct Texto {
    std::optional<std::string> exato, semCaixa;
    std::string final() && { return exato ? std::move(*exato) : semCaixa ? std::move(*semCaixa) : std::string(); }
};

class Leitor {
public:
    explicit Leitor(std::string_view t) : t_(t) {}

    std::optional<CacheHash> documento() {
        CacheHash cache;
        espacos();
        if (fim() || atual() != '{') return std::nullopt;
        if (!objetoExterno(cache)) return std::nullopt;
        espacos();
        if (!fim()) return std::nullopt;
        return cache;
    }

private:
    bool fim() const { return p_ >= t_.size(); }
    char atual() const { return t_[p_]; }
    void espacos() {
        while (!fim() && (atual() == ' ' || atual() == '\t' || atual() == '\n' || atual() == '\r')) ++p_;
    }
    bool esperar(char c) {
        espacos();
        if (fim() || atual() != c) return false;
        ++p_;
        return true;
    }
    bool palavra(std::string_view w) {
        if (t_.substr(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }

    // The members of the object, or the items of the list, whose opening
    // bracket is at p_, each value read by `valor(nome)` from its first
    // character (`nome` stays empty in a list); p_ ends past the closing one.
    template <class F>
    bool elementos(char fecho, F&& valor) {
        ++p_;
        espacos();
        if (!fim() && atual() == fecho) { ++p_; return true; }
        std::string nome;
        for (;;) {
            espacos();
            if (fecho == '}') {
                if (fim() || atual() != '"' || !texto(nome)) return false;
                if (!esperar(':')) return false;
                espacos();
            }
            if (!valor(nome)) return false;
            espacos();
            if (fim()) return false;
            if (atual() == ',') { ++p_; continue; }
            if (atual() == fecho) { ++p_; return true; }
            return false;
        }
    }

    // `{ "path": {entry}, ... }` at depth 1.
    bool objetoExterno(CacheHash& cache) {
        return elementos('}', [&](std::string& nome) {
            itemCache item;
            if (!fim() && atual() == '{') {
                if (!entrada(item)) return false;
            } else if (!pular(1)) {
                return false;  // anything else leaves a blank entry, as long as it is valid
            }
            // Written in key order, so nearly every key goes at the end.
            if (cache.empty() || cache.rbegin()->first < nome) cache.emplace_hint(cache.end(), std::move(nome), std::move(item));
            else cache.insert_or_assign(std::move(nome), std::move(item));
            return true;
        });
    }

    // `{"t":..,"d":..,"s":".."}` at depth 2, in any order, with any extras.
    bool entrada(itemCache& item) {
        Numero t, d;
        Texto s;
        bool ok = elementos('}', [&](const std::string& nome) {
            if (nome == "t") return numero(t.exato);
            if (nome == "T") return numero(t.semCaixa);
            if (nome == "d") return numero(d.exato);
            if (nome == "D") return numero(d.semCaixa);
            if (nome == "s") return textoCampo(s.exato);
            if (nome == "S") return textoCampo(s.semCaixa);
            return pular(2);
        });
        if (ok) item = itemCache{t.final(), d.final(), std::move(s).final()};
        return ok;
    }

    // An integer field's member: a whole number in range sets it; null, any
    // other number or another type leaves it zero.
    bool numero(std::optional<int64_t>& campo) {
        campo = 0;
        if (fim()) return false;
        char c = atual();
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::string_view lit;
            if (!literalNumero(lit)) return false;
            int64_t n = 0;
            auto [fimNum, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), n);
            if (ec == std::errc() && fimNum == lit.data() + lit.size()) campo = n;
            return true;
        }
        return pular(2);
    }

    bool textoCampo(std::optional<std::string>& campo) {
        campo = std::string();
        if (fim()) return false;
        if (atual() == '"') return texto(*campo);
        return pular(2);
    }

    bool digito() const { return !fim() && atual() >= '0' && atual() <= '9'; }

    bool literalNumero(std::string_view& lit) {
        size_t inicio = p_;
        if (!fim() && atual() == '-') ++p_;
        if (!digito()) return false;
        if (atual() == '0') ++p_;
        else while (digito()) ++p_;
        bool simples = true;
        if (!fim() && atual() == '.') {
            ++p_;
            simples = false;
            if (!digito()) return false;
            while (digito()) ++p_;
        }
        if (!fim() && (atual() == 'e' || atual() == 'E')) {
            ++p_;
            simples = false;
            if (!fim() && (atual() == '+' || atual() == '-')) ++p_;
            if (!digito()) return false;
            while (digito()) ++p_;
        }
        lit = t_.substr(inicio, p_ - inicio);
        // Plain integers of up to 300 digits always fit a double.
        if (simples && lit.size() <= 300) return true;
        double v = 0;
        auto [fimNum, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), v);
        if (ec == std::errc::result_out_of_range && !grandeDemais(lit)) return true;
        return ec == std::errc() && fimNum == lit.data() + lit.size();
    }

    // Any valid value, checked and dropped; `profundidade` is that of the
    // object or list it sits in.
    bool pular(int profundidade) {
        if (fim()) return false;
        switch (atual()) {
            case '{': case '[': {
                if (profundidade + 1 > profundidadeMaxima) return false;
                return elementos(atual() == '{' ? '}' : ']', [&](const std::string&) { return pular(profundidade + 1); });
            }
            case '"': {
                std::string s;
                return texto(s);
            }
            case 't': return palavra("true");
            case 'f': return palavra("false");
            case 'n': return palavra("null");
            default: {
                std::string_view lit;
                return literalNumero(lit);
            }
        }
    }

    // A string at its opening quote, decoded into `s` (which is replaced).
    bool texto(std::string& s) { return json::baixo::lerTexto(t_, p_, s) == json::baixo::FalhaTexto::nenhuma; }

    std::string_view t_;
    size_t p_ = 0;
};

// A text that needs no escape and no repair goes out as it is.
void escreverTexto(std::string& saida, std::string_view s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&')
            return json::escreverTexto(saida, s);
    }
    saida += '"';
    saida += s;
    saida += '"';
}

void escreverInteiro(std::string& saida, int64_t n) {
    char buf[24];
    auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, n);
    (void)ec;
    saida.append(buf, fim);
}

}  // namespace

std::optional<CacheHash> lerCache(std::string_view texto) { return Leitor(texto).documento(); }

std::string escreverCache(const CacheHash& cache) {
    std::string s;
    size_t estimativa = 2;
    for (const auto& [k, item] : cache) estimativa += k.size() + item.Sha256.size() + 64;
    s.reserve(estimativa);
    s += '{';
    bool primeiro = true;
    for (const auto& [k, item] : cache) {
        if (!primeiro) s += ',';
        primeiro = false;
        escreverTexto(s, k);
        s += R"(:{"t":)";
        escreverInteiro(s, item.Tamanho);
        s += R"(,"d":)";
        escreverInteiro(s, item.Data);
        s += R"(,"s":)";
        escreverTexto(s, item.Sha256);
        s += '}';
    }
    s += '}';
    return s;
}
