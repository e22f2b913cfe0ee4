#include "comum/caminho.hpp"

#include <array>
#include <string_view>
#include <vector>

namespace {

bool igualSemCaixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

bool ehNomeDeDispositivo(std::string_view base) {
    static constexpr std::array<std::string_view, 6> fixos{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (auto n : fixos)
        if (igualSemCaixa(base, n)) return true;
    if (base.size() < 4) return false;
    std::string_view prefixo = base.substr(0, 3), resto = base.substr(3);
    if (!igualSemCaixa(prefixo, "COM") && !igualSemCaixa(prefixo, "LPT")) return false;
    if (resto.size() == 1) return resto[0] >= '1' && resto[0] <= '9';
    // The superscript digits one, two and three in UTF-8.
    return resto == "\xC2\xB9" || resto == "\xC2\xB2" || resto == "\xC2\xB3";
}

// Windows opens a device for the bare name, with trailing spaces, and (on
// some versions) with any extension; every such form is refused.
bool ehDispositivo(std::string_view elemento) {
    std::string_view base = elemento.substr(0, elemento.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    return ehNomeDeDispositivo(base);
}

// Windows drops trailing dots and spaces from a name, so such a name aliases
// another one (and ".. " may climb like ".."). None is accepted.
bool terminaAmbiguo(std::string_view elemento) {
    if (elemento == "." || elemento == "..") return false;
    return !elemento.empty() && (elemento.back() == '.' || elemento.back() == ' ');
}

// Calls `f` with each "/"-separated element of `s`, empty ones included;
// stops early when `f` returns true, and returns what `f` last returned.
template <class F>
bool algumElemento(std::string_view s, F&& f) {
    size_t inicio = 0;
    for (;;) {
        size_t fim = s.find('/', inicio);
        if (f(s.substr(inicio, fim - inicio))) return true;
        if (fim == std::string_view::npos) return false;
        inicio = fim + 1;
    }
}

bool temControle(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// The elements that remain once "." and empty ones are dropped and each ".."
// cancels the one before it; nothing when a ".." would leave the folder.
std::optional<std::vector<std::string_view>> limpar(std::string_view caminho) {
    std::vector<std::string_view> limpo;
    bool sai = algumElemento(caminho, [&](std::string_view e) {
        if (e.empty() || e == ".") return false;
        if (e != "..") {
            limpo.push_back(e);
            return false;
        }
        if (limpo.empty()) return true;
        limpo.pop_back();
        return false;
    });
    if (sai) return std::nullopt;
    return limpo;
}

// True when no element is empty, "." or "..": the path is already clean.
bool jaLimpo(std::string_view caminho) {
    return !algumElemento(caminho, [](std::string_view e) { return e.empty() || e == "." || e == ".."; });
}

// The reason `caminho` is refused, or nothing with `*limpo` (when given)
// set to the path cleaned, in manifest form.
std::optional<std::string> examinar(std::string_view caminho, std::string* limpo) {
    if (caminho.empty()) return "caminho vazio";
    if (temControle(caminho)) return "tem um caractere de controle";
    if (caminho.find('\\') != std::string_view::npos) return "tem \"\\\" (o manifest separa pastas com \"/\")";
    if (caminho.front() == '/') return "começa com \"/\"";
    if (caminho.find(':') != std::string_view::npos) return "tem \":\"";
    std::optional<std::string> motivo;
    algumElemento(caminho, [&](std::string_view e) {
        if (ehDispositivo(e)) motivo = "\"" + std::string(e) + "\" é um nome de dispositivo do Windows";
        if (terminaAmbiguo(e)) motivo = "\"" + std::string(e) + "\" termina em ponto ou espaço, que o Windows descarta";
        return motivo.has_value();
    });
    if (motivo) return motivo;
    if (jaLimpo(caminho)) {
        if (limpo) *limpo = caminho;
        return std::nullopt;
    }
    auto elementos = limpar(caminho);
    if (!elementos) return "sai da pasta do jogo";
    if (elementos->empty()) return "não nomeia um arquivo";
    if (limpo) {
        limpo->clear();
        for (auto e : *elementos) {
            if (!limpo->empty()) *limpo += '/';
            *limpo += e;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> motivoRecusa(std::string_view caminho) { return examinar(caminho, nullptr); }

std::optional<std::string> relativoSeguro(std::string_view caminho) {
    std::string limpo;
    if (examinar(caminho, &limpo)) return std::nullopt;
    return limpo;
}

std::optional<std::filesystem::path> caminhoSeguro(const std::filesystem::path& pasta, const std::string& caminho) {
    auto relativo = relativoSeguro(caminho);
    if (!relativo) return std::nullopt;
    return (pasta / std::filesystem::path(*relativo)).lexically_normal();
}
