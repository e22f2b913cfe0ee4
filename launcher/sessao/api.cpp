#include "sessao/api.hpp"

#include <openssl/crypto.h>

#include "base/estado.hpp"
#include "comum/formulario.hpp"
#include "comum/http.hpp"
#include "comum/leitura_limitada.hpp"
#include "sessao/chave.hpp"

namespace sessao {

std::string codificarFormulario(const Formulario& form) {
    std::string s;
    for (const auto& [nome, valores] : form) {
        for (const auto& v : valores) {
            acrescentarCampo(s, nome, v);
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
    http::LeituraLimitada leitura(limiteResposta);
    p.aoReceber = [&leitura](std::string_view pedaco) { return leitura.receber(pedaco); };
    auto r = transporte_.enviar(p);
    for (auto& [nome, valor] : p.cabecalhos) OPENSSL_cleanse(valor.data(), valor.size());
    if (!r) return r.erro();
    return std::move(leitura.texto());
}

}  // namespace sessao
