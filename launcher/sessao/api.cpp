#include "sessao/api.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <memory>

#include "config/config.hpp"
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

struct Corpo {
    std::string dados;
    bool cheio = false;
};

// Keeps the first `limiteResposta` bytes; past them the transfer is stopped.
size_t guardar(char* p, size_t tam, size_t n, void* user) {
    auto* c = static_cast<Corpo*>(user);
    size_t total = tam * n, cabe = limiteResposta - c->dados.size();
    if (total > cabe) {
        c->dados.append(p, cabe);
        c->cheio = true;
        return 0;
    }
    c->dados.append(p, total);
    return total;
}

void iniciarCurl() {
    static const bool feito = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)feito;
}

struct Cabecalhos {
    curl_slist* lista = nullptr;
    ~Cabecalhos() { curl_slist_free_all(lista); }
    void adicionar(const std::string& linha) { lista = curl_slist_append(lista, linha.c_str()); }
};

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
    iniciarCurl();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return Erro::simples("não foi possível preparar o pedido ao servidor");
    std::string base = servico_;
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string url = base + "/launcher_api.php?acao=" + acao;
    std::string corpoPedido = form ? codificarFormulario(*form) : std::string();

    Cabecalhos cab;
    cab.adicionar(std::string("User-Agent: QuorvintelLauncher/") + versaoLauncher);
    if (form) cab.adicionar("Content-Type: application/x-www-form-urlencoded");
    // libcurl's own "Accept" and "Expect" would add nothing the service uses.
    cab.adicionar("Accept:");
    cab.adicionar("Expect:");
    std::string chave = lerChave(estado_, cofre_);
    if (!chave.empty()) {
        std::string linha = "X-Chave: " + chave;
        cab.adicionar(linha);
        OPENSSL_cleanse(linha.data(), linha.size());
        OPENSSL_cleanse(chave.data(), chave.size());
    }

    Corpo resposta;
    char erro[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cab.lista);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(limite.count()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, guardar);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &resposta);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
    if (form) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(corpoPedido.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpoPedido.c_str());
    }
    CURLcode r = curl_easy_perform(c);
    // The header list held the key; wipe it before it is freed.
    for (curl_slist* l = cab.lista; l; l = l->next) OPENSSL_cleanse(l->data, std::char_traits<char>::length(l->data));
    if (r != CURLE_OK && !(r == CURLE_WRITE_ERROR && resposta.cheio))
        return Erro::simples(*erro ? erro : curl_easy_strerror(r));
    return std::move(resposta.dados);
}

}  // namespace sessao
