#pragma once
// A free-form JSON value. Objects keep their members sorted by key (byte
// order), which is the order in which they are written back.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "comum/resultado.hpp"

namespace json {

class Valor;
using Lista = std::vector<Valor>;
using Objeto = std::map<std::string, Valor, std::less<>>;

// A number keeps its source text so integer fields can be read exactly;
// `valor` is what a free-form value holds and writes back.
struct Numero {
    double valor = 0;
    std::string literal;
};

class Valor {
public:
    enum class Tipo { nulo, booleano, numero, texto, lista, objeto };

    Valor() = default;
    Valor(std::nullptr_t) {}
    Valor(bool b) : v_(b) {}
    Valor(double d) : v_(Numero{d, {}}) {}
    Valor(int i) : v_(Numero{double(i), std::to_string(i)}) {}
    Valor(long long i) : v_(Numero{double(i), std::to_string(i)}) {}
    Valor(long i) : v_(Numero{double(i), std::to_string(i)}) {}
    Valor(Numero n) : v_(std::move(n)) {}
    Valor(std::string s) : v_(std::move(s)) {}
    Valor(const char* s) : v_(std::string(s)) {}
    Valor(Lista l) : v_(std::move(l)) {}
    Valor(Objeto o) : v_(std::move(o)) {}

    Tipo tipo() const { return static_cast<Tipo>(v_.index()); }
    bool nulo() const { return tipo() == Tipo::nulo; }
    bool ehBooleano() const { return tipo() == Tipo::booleano; }
    bool ehNumero() const { return tipo() == Tipo::numero; }
    bool ehTexto() const { return tipo() == Tipo::texto; }
    bool ehLista() const { return tipo() == Tipo::lista; }
    bool ehObjeto() const { return tipo() == Tipo::objeto; }

    bool booleano() const { return std::get<bool>(v_); }
    const Numero& numero() const { return std::get<Numero>(v_); }
    const std::string& texto() const { return std::get<std::string>(v_); }
    const Lista& lista() const { return std::get<Lista>(v_); }
    Lista& lista() { return std::get<Lista>(v_); }
    const Objeto& objeto() const { return std::get<Objeto>(v_); }
    Objeto& objeto() { return std::get<Objeto>(v_); }

    // Member by name, exact first, then ignoring ASCII letter case; null if absent.
    const Valor* membro(std::string_view nome) const;

    friend bool operator==(const Valor& a, const Valor& b);

private:
    std::variant<std::monostate, bool, Numero, std::string, Lista, Objeto> v_;
};

const char* nomeTipo(Valor::Tipo t);

// Nesting deeper than this is refused, so hostile input cannot exhaust the stack.
inline constexpr int profundidadeMaxima = 512;

// Parses exactly one JSON text; anything but white space after it is an error.
Resultado<Valor> analisar(std::string_view texto);
// Parses the first JSON value and ignores whatever follows it (stream reading).
Resultado<Valor> analisarPrimeiro(std::string_view texto);

// Writes compact JSON. Non-finite numbers cannot be written: `codificar` fails.
Resultado<std::string> codificar(const Valor& v);
std::string escrever(const Valor& v);

// Primitives shared with the record writer.
void escreverTexto(std::string& saida, std::string_view texto);
bool escreverNumero(std::string& saida, double d);  // false for NaN/Inf
void escreverValor(std::string& saida, const Valor& v, bool& falhou);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string utf8Valido(std::string_view bytes);

}  // namespace json
