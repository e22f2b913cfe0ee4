#include "sessao/api.hpp"

#include <openssl/crypto.h>

#include "comum/http.hpp"
#include "base/estado.hpp"
#include "sessao/chave.hpp"

namespace sessao {

namespace {

bool livre(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

void codificarParte(std::string& s, const std::string& texto) {
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : texto) {
        if (livre(c)) s += char(c);
        else if (c == ' ') s += '+';
        else {
            s += '%';
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
}

}  // namespace

std::string codificarFormulario(const Formulario& form) {
    std::string s;
    for (const auto& [nome, valores] : form) {
        for (const auto& v : valores) {
            if (!s.empty()) s += '&';
            codificarParte(s, nome);
            s += '=';
            codificarParte(s, v);
        }
    }
    return s;
}

Resultado<std::string> ClienteAPI::pedir(const std::string& acao, const std::optional<Formulario>& form) {
    http::Pedido p;
    p.endereco = servico_ + "/launcher_api.php?acao=" + acao;
    p.limite = limite;
    if (form) {
        p.metodo = "POST";
        p.corpo = codificarFormulario(*form);
        p.cabecalhos.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    }
    // Decrypting may wait on the secret store, so it runs outside the lock.
    std::string guardada = estado_.lerConfig([](const Config& c) { return c.Chave; });
    std::string chave = abrirChave(cofre_, guardada);
    if (!chave.empty()) p.cabecalhos.emplace_back("X-Chave", std::move(chave));

    // Only the first MiB is read: a first value that ends within it still
    // decodes, one that runs past it fails to.
    std::string corpo;
    p.aoReceber = [&corpo](std::string_view pedaco) {
        size_t cabe = limiteResposta - corpo.size();
        corpo.append(pedaco.substr(0, cabe));
        return pedaco.size() < cabe;
    };
    auto r = transporte_.enviar(p);
    for (auto& [nome, valor] : p.cabecalhos) OPENSSL_cleanse(valor.data(), valor.size());
    if (!r) return r.erro();
    return corpo;
}

}  // namespace sessao
