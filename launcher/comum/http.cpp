/*
 * Performs HTTP requests through libcurl, reusing one easy handle per thread. `enviar` checks the
 * address, takes and resets the thread's handle, and sets limits, TLS checks, redirects and
 * headers. It then runs the exchange with `receber` as the write callback over a `Troca` that
 * holds the reply. `Troca` reports the status to `aoIniciar` once, after which `receber` either
 * streams chunks to `aoReceber` or collects them under `maxCorpo`. The service base address lives
 * in a static string guarded by a mutex.
 */
#include "comum/http.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace http {

namespace {

// One easy handle per thread: curl keeps its connection cache in the handle,
// so reusing it lets consecutive requests of a task share connections.
struct Manipulador {
    CURL* h = nullptr;
    Manipulador() {
        static std::once_flag global;
        std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        h = curl_easy_init();
    }
    ~Manipulador() {
        if (h) curl_easy_cleanup(h);
    }
};

CURL* manipuladorDaThread() {
    thread_local Manipulador m;
    // Resetting clears the previous request's options on this thread while the handle keeps its
    // connection cache.
    if (m.h) curl_easy_reset(m.h);
    return m.h;
}

struct Troca {
    const Pedido& pedido;
    CURL* h;
    Resposta resposta;
    bool iniciou = false;
    bool excedeu = false;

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
    // When `aoIniciar` refuses, returning a count other than n makes curl abort the transfer; for
    // n == 0 that count has to be 1.
    if (!t.iniciar()) return n == 0 ? 1 : 0;
    if (n == 0) return 0;
    if (t.pedido.aoReceber) {
        if (t.pedido.aoReceber(std::string_view(dados, n))) return n;
        t.resposta.interrompido = true;
        return 0;
    }
    // The cap is checked before appending, so `corpo` never grows past `maxCorpo`. For example,
    // with a cap of 10, 8 bytes held and a 4-byte chunk, 12 > 10 aborts the transfer and sets
    // `excedeu`.
    if (t.pedido.maxCorpo >= 0 && int64_t(t.resposta.corpo.size() + n) > t.pedido.maxCorpo) {
        t.excedeu = true;
        return 0;
    }
    t.resposta.corpo.append(dados, n);
    return n;
}

std::mutex travaServico;
std::string& servico() {
    static std::string s = QUORVINTEL_SERVICO;
    return s;
}

std::string semBarraFinal(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

bool ehLoopback(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    if (host.rfind("127.", 0) != 0) return false;
    return host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

bool enderecoPermitido(std::string_view endereco) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    std::string texto(endereco);
    // An address curl cannot parse is let through, so the request fails later with curl's own
    // message.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, texto.c_str(), 0) != CURLUE_OK) return true;  // curl words the error
    char* esquema = nullptr;
    char* host = nullptr;
    curl_url_get(u.get(), CURLUPART_SCHEME, &esquema, 0);
    curl_url_get(u.get(), CURLUPART_HOST, &host, 0);
    bool ok = true;
    // Only plain http is restricted here; the protocol list set in `enviar` narrows everything
    // else to http and https.
    if (esquema && std::string(esquema) == "http") ok = host && ehLoopback(host);
    curl_free(esquema);
    curl_free(host);
    return ok;
}

Resultado<Resposta> enviar(const Pedido& pedido) {
    if (!enderecoPermitido(pedido.endereco))
        return Erro::simples("endereço recusado: http sem TLS só é aceito para 127.0.0.1 (" + pedido.endereco + ")");
    CURL* h = manipuladorDaThread();
    if (!h) return Erro::simples("o cliente HTTP não pôde ser iniciado");

    char erroCurl[CURL_ERROR_SIZE] = {};
    Troca t{pedido, h, {}};
    bool loopbackHttp = pedido.endereco.rfind("http://", 0) == 0;

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erroCurl);
    curl_easy_setopt(h, CURLOPT_URL, pedido.endereco.c_str());
    // This keeps curl from using signals for its timeouts, which matters when several threads send
    // requests.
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
    if (pedido.tamanhoBuffer > 0) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, pedido.tamanhoBuffer);
    if (pedido.metodo == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(pedido.corpo.size()));
        // curl reads the body from this pointer during perform; `pedido` stays alive for that
        // whole call.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, pedido.corpo.data());
    } else if (pedido.metodo != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, pedido.metodo.c_str());
    }

    curl_slist* lista = nullptr;
    for (const auto& [nome, valor] : pedido.cabecalhos) lista = curl_slist_append(lista, (nome + ": " + valor).c_str());
    // Without this, curl would send "Expect: 100-continue" with larger POST bodies.
    if (pedido.metodo == "POST") lista = curl_slist_append(lista, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, lista);

    CURLcode c = curl_easy_perform(h);
    curl_slist_free_all(lista);
    // The error buffer is detached because it is a local of this call, while the handle lives on
    // in the thread.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);

    // A callback stop is checked first: curl reports it as a write error, but the caller gets the
    // reply with `interrompido` set.
    if (t.resposta.interrompido) return std::move(t.resposta);
    if (t.excedeu)
        return Erro::simples("a resposta passou do limite de " + std::to_string(pedido.maxCorpo) + " bytes");
    if (c != CURLE_OK) return Erro::simples(erroCurl[0] ? std::string(erroCurl) : curl_easy_strerror(c));
    // `iniciar` returns at once if it already ran, so a body that did arrive is not reported
    // twice.
    t.iniciar();  // an empty body never reached the write callback
    return std::move(t.resposta);
}

std::string enderecoServico() {
    std::lock_guard l(travaServico);
    // Trailing slashes are dropped on read, so a base of "x/" or "x" both give "x", ready for a
    // path to be appended.
    return semBarraFinal(servico());
}

void definirEnderecoServico(std::string base) {
    std::lock_guard l(travaServico);
    servico() = std::move(base);
}

}  // namespace http
