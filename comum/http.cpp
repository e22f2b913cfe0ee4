/*
 * Judges whether an address may be used. Only plain http is checked: the authority is cut out,
 * user info before the last "@" and any port are dropped, and the lower-cased host must be a
 * loopback name.
 */
#include "comum/http.hpp"

#include <algorithm>
#include <cctype>

namespace http {

namespace {

std::string minusculas(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return r;
}

// "127.x.y.z" written as four plain decimal parts, "localhost" or "[::1]".
// Other spellings of a loopback address (hex, octal, fewer parts) are not
// recognised, so plain http to them is refused.
bool ehLoopback(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    if (host.rfind("127.", 0) != 0) return false;
    int partes = 1;
    for (size_t i = 0; i < host.size(); ++i) {
        if (host[i] == '.') {
            // An empty part fails, so "127..1" and "127.0.0." are refused.
            if (i + 1 == host.size() || host[i + 1] == '.') return false;
            ++partes;
        } else if (!std::isdigit(static_cast<unsigned char>(host[i]))) {
            return false;
        }
    }
    // Exactly four parts are needed: "127.1" fails.
    return partes == 4;
}

}  // namespace

bool enderecoPermitido(std::string_view endereco) {
    size_t fimEsquema = endereco.find("://");
    // An address with no scheme, or with a scheme other than http, passes here and is left to the
    // transport.
    if (fimEsquema == std::string_view::npos) return true;
    if (minusculas(endereco.substr(0, fimEsquema)) != "http") return true;
    std::string_view resto = endereco.substr(fimEsquema + 3);
    std::string_view autoridade = resto.substr(0, resto.find_first_of("/?#"));
    // User info may itself hold "@", so the host starts after the last one.
    if (size_t arroba = autoridade.rfind('@'); arroba != std::string_view::npos)
        autoridade = autoridade.substr(arroba + 1);
    std::string_view host = autoridade;
    // A bracketed IPv6 host keeps its brackets so it can equal "[::1]", and its colons are not
    // read as a port separator.
    if (!host.empty() && host.front() == '[') {
        host = host.substr(0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return ehLoopback(minusculas(host));
}

}  // namespace http
