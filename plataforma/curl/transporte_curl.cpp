#include "plataforma/curl/transporte_curl.hpp"

#include <curl/curl.h>

#include <cctype>
#include <mutex>
#include <string>

namespace http {

namespace {

// One easy and one multi handle per thread: curl keeps its connection cache
// in the multi handle, so reusing it lets a task's requests share connections.
// The multi handle lets a stop request wake a transfer that is waiting.
struct Manipuladores {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    Manipuladores() {
        static std::once_flag global;
        std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        easy = curl_easy_init();
        multi = curl_multi_init();
    }
    ~Manipuladores() {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    }
};

Manipuladores* manipuladoresDaThread() {
    thread_local Manipuladores m;
    if (!m.easy || !m.multi) return nullptr;
    curl_easy_reset(m.easy);
    return &m;
}

struct Troca {
    const Pedido& pedido;
    CURL* h;
    Resposta resposta;
    bool iniciou = false;
    bool excedeu = false;
    std::string desvioRecusado{};  // a redirect target the address rules refuse

    // Tells the caller the final status once, before the first body byte.
    bool iniciar() {
        if (iniciou) return true;
        iniciou = true;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &resposta.status);
        if (pedido.aoIniciar && !pedido.aoIniciar(resposta.status)) {
            resposta.interrompido = true;
            return false;
        }
        return true;
    }
};

size_t receber(char* dados, size_t, size_t n, void* usuario) {
    auto& t = *static_cast<Troca*>(usuario);
    if (!t.iniciar()) return n == 0 ? 1 : 0;
    if (n == 0) return 0;
    if (t.pedido.aoReceber) {
        if (t.pedido.aoReceber(std::string_view(dados, n))) return n;
        t.resposta.interrompido = true;
        return 0;
    }
    if (t.pedido.maxCorpo >= 0 && int64_t(t.resposta.corpo.size() + n) > t.pedido.maxCorpo) {
        t.excedeu = true;
        return 0;
    }
    t.resposta.corpo.append(dados, n);
    return n;
}

// The address a "Location" value names, spelled as the server spelled it:
// curl would rewrite a host like 0x7f000001 to 127.0.0.1 before anyone could
// judge it. A relative value keeps the current scheme and host, which were
// judged already, so it stays relative.
std::string destinoDoDesvio(CURL* h, std::string_view valor) {
    while (!valor.empty() && (valor.back() == '\r' || valor.back() == '\n' || valor.back() == ' ' ||
                              valor.back() == '\t'))
        valor.remove_suffix(1);
    while (!valor.empty() && (valor.front() == ' ' || valor.front() == '\t')) valor.remove_prefix(1);
    if (valor.substr(0, 2) == "//") {
        char* atual = nullptr;
        curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &atual);
        std::string_view base = atual ? atual : "";
        return std::string(base.substr(0, base.find("://"))) + ":" + std::string(valor);
    }
    return std::string(valor);
}

// Every redirect target must pass the same address rules as the first
// address: curl follows a "Location" of a 3xx reply, so each one is judged
// as its headers arrive, and a refused one ends the exchange before any
// request goes there.
size_t aoCabecalho(char* dados, size_t, size_t n, void* usuario) {
    auto& t = *static_cast<Troca*>(usuario);
    std::string_view linha(dados, n);
    constexpr std::string_view nome = "location:";
    if (linha.size() < nome.size()) return n;
    for (size_t i = 0; i < nome.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(linha[i])) != nome[i]) return n;
    long status = 0;
    curl_easy_getinfo(t.h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 300 || status > 399) return n;
    std::string destino = destinoDoDesvio(t.h, linha.substr(nome.size()));
    // Plain http spelled without "//" (which curl still follows) is not
    // judged by host at all: refused.
    std::string inicio = destino.substr(0, 7);
    for (char& c : inicio) c = char(std::tolower(static_cast<unsigned char>(c)));
    bool httpTorto = inicio.rfind("http:", 0) == 0 && inicio != "http://";
    if (!httpTorto && enderecoPermitido(destino)) return n;
    t.desvioRecusado = destino;
    return 0;
}

// Ends a transfer whose stop was asked for while it sat between wake-ups.
int aoProgredir(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Troca*>(usuario);
    return t.pedido.parar.stop_requested() ? 1 : 0;
}

void configurar(CURL* h, Troca& t, char* erroCurl, curl_slist* cabecalhos) {
    const Pedido& pedido = t.pedido;
    bool loopbackHttp = pedido.endereco.rfind("http://", 0) == 0;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erroCurl);
    curl_easy_setopt(h, CURLOPT_URL, pedido.endereco.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never downgrades an https exchange to plain http.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, loopbackHttp ? "http,https" : "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(pedido.limite.count()));
    if (pedido.limiteSemDados.count() > 0) {
        // Below 1 byte/s for that many seconds: nothing arrived at all.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(pedido.limiteSemDados.count()));
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receber);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, aoCabecalho);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, aoProgredir);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (pedido.tamanhoBuffer > 0) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, pedido.tamanhoBuffer);
    if (pedido.metodo == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(pedido.corpo.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, pedido.corpo.data());
    } else if (pedido.metodo != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, pedido.metodo.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabecalhos);
}

// Runs the transfer on the thread's multi handle, waking as soon as the
// request's stop token fires.
CURLcode executar(Manipuladores& m, const std::stop_token& parar) {
    if (parar.stop_requested()) return CURLE_ABORTED_BY_CALLBACK;
    std::stop_callback acordar(parar, [multi = m.multi] { curl_multi_wakeup(multi); });
    curl_multi_add_handle(m.multi, m.easy);
    CURLcode resultado = CURLE_OK;
    for (;;) {
        int ativos = 0;
        if (curl_multi_perform(m.multi, &ativos) != CURLM_OK) {
            resultado = CURLE_FAILED_INIT;
            break;
        }
        int restantes = 0;
        if (CURLMsg* msg = curl_multi_info_read(m.multi, &restantes); msg && msg->msg == CURLMSG_DONE) {
            resultado = msg->data.result;
            break;
        }
        if (parar.stop_requested()) {
            resultado = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(m.multi, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(m.multi, m.easy);
    return resultado;
}

}  // namespace

Resultado<Resposta> TransporteCurl::enviar(const Pedido& pedido) {
    if (!enderecoPermitido(pedido.endereco))
        return Erro::simples("endereço recusado: http sem TLS só é aceito para 127.0.0.1 (" + pedido.endereco + ")");
    Manipuladores* m = manipuladoresDaThread();
    if (!m) return Erro::simples("o cliente HTTP não pôde ser iniciado");

    char erroCurl[CURL_ERROR_SIZE] = {};
    Troca t{pedido, m->easy, {}};
    curl_slist* lista = nullptr;
    for (const auto& [nome, valor] : pedido.cabecalhos) lista = curl_slist_append(lista, (nome + ": " + valor).c_str());
    // Without this, curl would send "Expect: 100-continue" with larger POST bodies.
    if (pedido.metodo == "POST") lista = curl_slist_append(lista, "Expect:");
    configurar(m->easy, t, erroCurl, lista);

    CURLcode c = executar(*m, pedido.parar);
    curl_slist_free_all(lista);
    curl_easy_setopt(m->easy, CURLOPT_ERRORBUFFER, nullptr);

    if (pedido.parar.stop_requested()) return errInterrompido;
    if (!t.desvioRecusado.empty())
        return Erro::simples("redirecionamento recusado: http sem TLS só é aceito para 127.0.0.1 (" +
                             t.desvioRecusado + ")");
    if (t.resposta.interrompido) return std::move(t.resposta);
    if (t.excedeu)
        return Erro::simples("a resposta passou do limite de " + std::to_string(pedido.maxCorpo) + " bytes");
    if (c != CURLE_OK) return Erro::simples(erroCurl[0] ? std::string(erroCurl) : curl_easy_strerror(c));
    t.iniciar();  // an empty body never reached the write callback
    return std::move(t.resposta);
}

}  // namespace http
