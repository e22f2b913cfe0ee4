#include "plataforma/win32/http_winhttp.hpp"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "plataforma/win32/erro_sistema.hpp"
#include "plataforma/win32/texto.hpp"
#include "plataforma/win32/trabalhador.hpp"

namespace win32 {

namespace {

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

// Ends the exchange from outside: when the whole-request limit runs out or
// a stop is asked for, the open request handle is closed (which wakes a
// blocked WinHTTP call on Windows) and `fim` is signalled, which the caller
// waits on beside the blocked call (WinHTTP's own per-phase timeouts cannot
// bound the whole).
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
    HANDLE fim() const { return evento_.h; }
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
    // handle does not wake a blocked call (Wine), the phase's own timeout
    // still ends a call the caller has stopped waiting for.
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
        if (evento_.h) SetEvent(evento_.h);
    }

    std::chrono::milliseconds limite_;
    std::chrono::steady_clock::time_point inicio_ = std::chrono::steady_clock::now();
    HANDLE timer_ = nullptr;
    struct Evento {
        HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ~Evento() {
            if (h) CloseHandle(h);
        }
    } evento_;
    std::mutex trava_;
    HINTERNET req_ = nullptr;
    bool esgotado_ = false, parado_ = false;
    // Last: it may call `interromper`, so everything above exists first.
    std::stop_callback<std::function<void()>> aoParar_;
};

// What the blocking calls use, owned together with the thread that makes
// them: a call still running after the exchange was given up keeps its
// buffers and its connection until it returns.
struct Troca {
    std::string corpo, buffer;
    std::wstring extras;
    HINTERNET conexao = nullptr;
    BOOL ok = FALSE;
    DWORD erro = 0, lidos = 0;

    Troca() = default;
    Troca(const Troca&) = delete;
    Troca& operator=(const Troca&) = delete;
    ~Troca() { trocarConexao(nullptr); }
    void trocarConexao(HINTERNET nova) {
        if (conexao) WinHttpCloseHandle(conexao);
        conexao = nova;
    }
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

// Sends the request and waits for the reply's headers.
Status enviarEReceber(HINTERNET req, const std::shared_ptr<Troca>& t, Trabalhador& trabalhador, Cancelamento& c) {
    bool feito = trabalhador.executar(
        [t, req] {
            DWORD n = DWORD(t->corpo.size());
            void* corpo = n ? t->corpo.data() : WINHTTP_NO_REQUEST_DATA;
            t->ok = WinHttpSendRequest(req, t->extras.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : t->extras.c_str(),
                                       DWORD(-1L), corpo, n, n, 0) &&
                    WinHttpReceiveResponse(req, nullptr);
            t->erro = t->ok ? 0 : GetLastError();
        },
        c.fim());
    if (!feito) return c.erro();
    if (!t->ok) return falha(c, t->erro);
    return {};
}

// Reads the body into the reply or the caller's stream.
Resultado<http::Resposta> lerCorpo(HINTERNET req, const http::Pedido& p, const std::shared_ptr<Troca>& t,
                                   Trabalhador& trabalhador, Cancelamento& c, http::Resposta r) {
    if (p.aoIniciar && !p.aoIniciar(r.status)) {
        r.interrompido = true;
        return r;
    }
    t->buffer.assign(size_t(p.tamanhoBuffer > 0 ? p.tamanhoBuffer : 64 * 1024), '\0');
    auto ler = [t, req] {
        t->lidos = 0;
        t->ok = WinHttpReadData(req, t->buffer.data(), DWORD(t->buffer.size()), &t->lidos);
        t->erro = t->ok ? 0 : GetLastError();
    };
    for (;;) {
        if (c.encerrado() || !c.limitarFase(req)) return c.erro();
        if (!trabalhador.executar(ler, c.fim())) return c.erro();
        if (!t->ok) return falha(c, t->erro);
        DWORD n = t->lidos;
        if (n == 0) return r;
        std::string_view pedaco(t->buffer.data(), n);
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

    // Torn down in reverse: the request handle first, then the thread, then
    // (once no call holds them) the buffers and the connection.
    auto troca = std::make_shared<Troca>();
    troca->extras = cabecalhos(pedido);
    Trabalhador trabalhador;
    Cancelamento cancelamento(pedido.limite, pedido.parar);
    std::wstring endereco = largo(pedido.endereco), metodo = largo(pedido.metodo);
    bool comCorpo = pedido.metodo == "POST", veioDeTls = false;
    for (int saltos = 0; saltos <= 10; ++saltos) {
        auto u = analisar(endereco);
        if (!u) return erroWinHttp(ERROR_WINHTTP_INVALID_URL);
        if (!http::enderecoPermitido(estreito(endereco)) || (saltos > 0 && veioDeTls && !u->https))
            return Erro::simples("redirecionamento recusado: " + estreito(endereco));
        veioDeTls = u->https;

        troca->trocarConexao(WinHttpConnect(s, u->host.c_str(), u->porta, 0));
        if (!troca->conexao) return erroWinHttp(GetLastError());
        HINTERNET aberto = WinHttpOpenRequest(troca->conexao, metodo.c_str(), u->caminho.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, u->https ? WINHTTP_FLAG_SECURE : 0);
        if (!aberto) return erroWinHttp(GetLastError());
        // Redirects are followed below, where their targets are checked.
        DWORD politica = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(aberto, WINHTTP_OPTION_REDIRECT_POLICY, &politica, sizeof politica);
        if (!cancelamento.abrir(aberto)) return cancelamento.erro();
        HINTERNET req = aberto;
        if (!cancelamento.limitarFase(req)) return cancelamento.erro();

        troca->corpo = comCorpo ? pedido.corpo : std::string();
        if (Status st = enviarEReceber(req, troca, trabalhador, cancelamento); !st) return st.erro();
        DWORD status = 0, t = sizeof status;
        WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                            &status, &t, WINHTTP_NO_HEADER_INDEX);
        auto local = ehRedirecionamento(status) ? consultarTexto(req, WINHTTP_QUERY_LOCATION) : std::nullopt;
        if (!local)
            return lerCorpo(req, pedido, troca, trabalhador, cancelamento, http::Resposta{long(status), {}, false});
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
