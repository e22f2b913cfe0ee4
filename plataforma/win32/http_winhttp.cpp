#include "plataforma/win32/http_winhttp.hpp"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "plataforma/win32/erro_sistema.hpp"
#include "plataforma/win32/texto.hpp"

namespace win32 {

namespace {

struct Alca {
    HINTERNET h = nullptr;
    Alca() = default;
    explicit Alca(HINTERNET x) : h(x) {}
    Alca(const Alca&) = delete;
    Alca& operator=(const Alca&) = delete;
    ~Alca() {
        if (h) WinHttpCloseHandle(h);
    }
};

// WinHTTP's own errors (12000 and up) have their texts in winhttp.dll.
Erro erroWinHttp(DWORD codigo) {
    if (codigo >= WINHTTP_ERROR_BASE && codigo <= WINHTTP_ERROR_LAST) {
        wchar_t* buffer = nullptr;
        DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 GetModuleHandleW(L"winhttp.dll"), codigo,
                                 MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer), 0,
                                 nullptr);
        std::wstring t = n && buffer ? std::wstring(buffer, n) : L"";
        if (buffer) LocalFree(buffer);
        while (!t.empty() && (t.back() == L'\r' || t.back() == L'\n')) t.pop_back();
        if (!t.empty()) return Erro::simples(estreito(t));
    }
    return Erro::simples(textoDoSistema(codigo));
}

// One session for the process: WinHTTP sessions are thread-safe and keep
// the connection pool, so requests reuse connections.
HINTERNET sessao() {
    static HINTERNET s = [] {
        std::wstring agente = largo(http::userAgent);
        HINTERNET h = WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
        if (h) {
            DWORD protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | 0x00002000 /* TLS 1.3 */;
            if (!WinHttpSetOption(h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof protocolos)) {
                protocolos = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
                WinHttpSetOption(h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocolos, sizeof protocolos);
            }
        }
        return h;
    }();
    return s;
}

struct Url {
    bool https = false;
    std::wstring host, caminho;
    INTERNET_PORT porta = 0;
};

std::optional<Url> analisar(const std::wstring& endereco) {
    URL_COMPONENTS c{};
    c.dwStructSize = sizeof c;
    c.dwSchemeLength = c.dwHostNameLength = c.dwUrlPathLength = c.dwExtraInfoLength = DWORD(-1);
    if (!WinHttpCrackUrl(endereco.c_str(), DWORD(endereco.size()), 0, &c)) return std::nullopt;
    if (c.nScheme != INTERNET_SCHEME_HTTP && c.nScheme != INTERNET_SCHEME_HTTPS) return std::nullopt;
    Url u;
    u.https = c.nScheme == INTERNET_SCHEME_HTTPS;
    u.host.assign(c.lpszHostName, c.dwHostNameLength);
    u.porta = c.nPort;
    u.caminho.assign(c.lpszUrlPath, c.dwUrlPathLength);
    u.caminho.append(c.lpszExtraInfo, c.dwExtraInfoLength);
    if (u.caminho.empty()) u.caminho = L"/";
    return u;
}

// Ends the exchange from outside: when the whole-request limit runs out, a
// timer closes the open request handle, which makes the blocked WinHTTP call
// return at once (WinHTTP's own per-phase timeouts cannot bound the whole).
class Cancelamento {
public:
    Cancelamento(std::chrono::milliseconds limite, std::stop_token parar)
        : limite_(limite), aoParar_(std::move(parar), [this] { interromper(false); }) {
        if (limite.count() > 0)
            CreateTimerQueueTimer(&timer_, nullptr, &Cancelamento::aoEsgotar, this, DWORD(limite.count()), 0,
                                  WT_EXECUTEONLYONCE);
    }
    ~Cancelamento() {
        // Waits for a running callback, so `this` outlives it.
        if (timer_) DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
        fecharRequisicao();
    }
    // The request now open; closed at once when the limit has already run out.
    bool abrir(HINTERNET req) {
        std::lock_guard g(trava_);
        if (esgotado_ || parado_) {
            WinHttpCloseHandle(req);
            return false;
        }
        req_ = req;
        return true;
    }
    void fecharRequisicao() {
        std::lock_guard g(trava_);
        if (req_) WinHttpCloseHandle(req_);
        req_ = nullptr;
    }
    HINTERNET requisicao() {
        std::lock_guard g(trava_);
        return req_;
    }
    // Bounds each blocking phase by the time left too: where closing the
    // handle does not wake a blocked call (Wine), the phase's own timeout does.
    bool limitarFase(HINTERNET req) {
        if (limite_.count() <= 0) return true;
        auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                         limite_ - (std::chrono::steady_clock::now() - inicio_)).count();
        if (resta <= 0) return false;
        int ms = int(std::min<long long>(resta, 0x7FFFFFFF));
        WinHttpSetTimeouts(req, ms, ms, ms, ms);
        DWORD r = DWORD(ms);
        WinHttpSetOption(req, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &r, sizeof r);
        return true;
    }
    bool encerrado() {
        std::lock_guard g(trava_);
        return esgotado_ || parado_;
    }
    // Why the exchange was ended from outside.
    Erro erro() {
        std::lock_guard g(trava_);
        if (parado_) return http::errInterrompido;
        return Erro::simples("Operation timed out after " + std::to_string(limite_.count()) + " milliseconds");
    }

private:
    static void CALLBACK aoEsgotar(void* eu, BOOLEAN) { static_cast<Cancelamento*>(eu)->interromper(true); }
    void interromper(bool porPrazo) {
        std::lock_guard g(trava_);
        (porPrazo ? esgotado_ : parado_) = true;
        if (req_) WinHttpCloseHandle(req_);
        req_ = nullptr;
    }

    std::chrono::milliseconds limite_;
    std::chrono::steady_clock::time_point inicio_ = std::chrono::steady_clock::now();
    HANDLE timer_ = nullptr;
    std::mutex trava_;
    HINTERNET req_ = nullptr;
    bool esgotado_ = false, parado_ = false;
    // Last: it may call `interromper`, so everything above exists first.
    std::stop_callback<std::function<void()>> aoParar_;
};

// A failed call's error: the stop or the time limit when either ended it.
Erro falha(Cancelamento& c, DWORD codigo) {
    if (c.encerrado() || codigo == ERROR_WINHTTP_TIMEOUT) return c.erro();
    return erroWinHttp(codigo);
}

std::wstring cabecalhos(const http::Pedido& p) {
    std::wstring s;
    for (const auto& [nome, valor] : p.cabecalhos) s += largo(nome) + L": " + largo(valor) + L"\r\n";
    return s;
}

std::optional<std::wstring> consultarTexto(HINTERNET req, DWORD qual) {
    DWORD tamanho = 0;
    WinHttpQueryHeaders(req, qual, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &tamanho, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || tamanho == 0) return std::nullopt;
    std::wstring v(tamanho / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(req, qual, WINHTTP_HEADER_NAME_BY_INDEX, v.data(), &tamanho, WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    v.resize(tamanho / sizeof(wchar_t));
    return v;
}

// The address a Location header points to, from the current one.
std::wstring destino(const Url& atual, const std::wstring& local) {
    if (local.find(L"://") != std::wstring::npos) return local;
    std::wstring base = std::wstring(atual.https ? L"https://" : L"http://") + atual.host + L":" +
                        std::to_wstring(atual.porta);
    if (!local.empty() && local[0] == L'/') return base + local;
    auto barra = atual.caminho.find_last_of(L'/');
    return base + atual.caminho.substr(0, barra + 1) + local;
}

bool ehRedirecionamento(DWORD s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

// Reads the body into the reply or the caller's stream.
Resultado<http::Resposta> lerCorpo(HINTERNET req, const http::Pedido& p, Cancelamento& c, http::Resposta r) {
    if (p.aoIniciar && !p.aoIniciar(r.status)) {
        r.interrompido = true;
        return r;
    }
    std::string buffer(size_t(p.tamanhoBuffer > 0 ? p.tamanhoBuffer : 64 * 1024), '\0');
    for (;;) {
        DWORD n = 0;
        if (c.encerrado() || !c.limitarFase(req)) return c.erro();
        if (!WinHttpReadData(req, buffer.data(), DWORD(buffer.size()), &n)) return falha(c, GetLastError());
        if (n == 0) return r;
        std::string_view pedaco(buffer.data(), n);
        if (p.aoReceber) {
            if (!p.aoReceber(pedaco)) {
                r.interrompido = true;
                return r;
            }
            continue;
        }
        if (p.maxCorpo >= 0 && int64_t(r.corpo.size() + n) > p.maxCorpo)
            return Erro::simples("a resposta passou do limite de " + std::to_string(p.maxCorpo) + " bytes");
        r.corpo.append(pedaco);
    }
}

}  // namespace

Resultado<http::Resposta> TransporteWinHttp::enviar(const http::Pedido& pedido) {
    if (pedido.parar.stop_requested()) return http::errInterrompido;
    if (!http::enderecoPermitido(pedido.endereco))
        return Erro::simples("endereço recusado: http sem TLS só é aceito para 127.0.0.1 (" + pedido.endereco + ")");
    HINTERNET s = sessao();
    if (!s) return Erro::simples("o cliente HTTP não pôde ser iniciado");

    Cancelamento cancelamento(pedido.limite, pedido.parar);
    std::wstring endereco = largo(pedido.endereco), metodo = largo(pedido.metodo), extras = cabecalhos(pedido);
    bool comCorpo = pedido.metodo == "POST", veioDeTls = false;
    for (int saltos = 0; saltos <= 10; ++saltos) {
        auto u = analisar(endereco);
        if (!u) return erroWinHttp(ERROR_WINHTTP_INVALID_URL);
        if (!http::enderecoPermitido(estreito(endereco)) || (saltos > 0 && veioDeTls && !u->https))
            return Erro::simples("redirecionamento recusado: " + estreito(endereco));
        veioDeTls = u->https;

        Alca con(WinHttpConnect(s, u->host.c_str(), u->porta, 0));
        if (!con.h) return erroWinHttp(GetLastError());
        HINTERNET aberto = WinHttpOpenRequest(con.h, metodo.c_str(), u->caminho.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, u->https ? WINHTTP_FLAG_SECURE : 0);
        if (!aberto) return erroWinHttp(GetLastError());
        // Redirects are followed below, where their targets are checked.
        DWORD politica = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(aberto, WINHTTP_OPTION_REDIRECT_POLICY, &politica, sizeof politica);
        if (!cancelamento.abrir(aberto)) return cancelamento.erro();
        HINTERNET req = aberto;
        if (!cancelamento.limitarFase(req)) return cancelamento.erro();

        void* corpo = comCorpo ? const_cast<char*>(pedido.corpo.data()) : WINHTTP_NO_REQUEST_DATA;
        DWORD tamanho = comCorpo ? DWORD(pedido.corpo.size()) : 0;
        if (!WinHttpSendRequest(req, extras.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : extras.c_str(), DWORD(-1L),
                                corpo, tamanho, tamanho, 0) ||
            !WinHttpReceiveResponse(req, nullptr))
            return falha(cancelamento, GetLastError());
        DWORD status = 0, t = sizeof status;
        WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                            &status, &t, WINHTTP_NO_HEADER_INDEX);
        auto local = ehRedirecionamento(status) ? consultarTexto(req, WINHTTP_QUERY_LOCATION) : std::nullopt;
        if (!local) return lerCorpo(req, pedido, cancelamento, http::Resposta{long(status), {}, false});
        cancelamento.fecharRequisicao();

        endereco = destino(*u, *local);
        // As browsers do: after 303, and after 301/302 of a POST, the next
        // request is a GET without a body.
        if (status == 303 || ((status == 301 || status == 302) && comCorpo)) {
            metodo = L"GET";
            comCorpo = false;
        }
    }
    return Erro::simples("Maximum (10) redirects followed");
}

}  // namespace win32
