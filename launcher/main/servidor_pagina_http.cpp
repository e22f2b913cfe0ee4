// The loopback HTTP server that gives the web view its page, its voice
// script and the page's fonts and sprites.
#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "comum/ui_embutida.hpp"
#include "main/servidor_pagina.hpp"
#include "main/textos_pagina.hpp"

namespace {

// Every connection gets a thread of its own, up to a generous limit, instead
// of a small fixed pool: a local program holding a few hundred connections
// open without a word would otherwise take every worker, and the web view's
// own requests would wait behind them until the process ends.
class ThreadPorConexao final : public httplib::TaskQueue {
public:
    explicit ThreadPorConexao(size_t limite) : limite_(limite) {}

    void enqueue(std::function<void()> tarefa) override {
        std::unique_lock trava(mutex_);
        if (ativas_ >= limite_) {
            esperando_.push_back(std::move(tarefa));
            return;
        }
        ++ativas_;
        trava.unlock();
        std::thread([this, t = std::move(tarefa)]() mutable { rodar(std::move(t)); }).detach();
    }

    void shutdown() override {
        std::unique_lock trava(mutex_);
        fim_.wait(trava, [&] { return ativas_ == 0; });
    }

private:
    // Runs its connection, then the ones that arrived while every thread was busy.
    void rodar(std::function<void()> tarefa) {
        for (;;) {
            tarefa();
            std::lock_guard trava(mutex_);
            if (esperando_.empty()) {
                --ativas_;
                fim_.notify_all();
                return;
            }
            tarefa = std::move(esperando_.front());
            esperando_.pop_front();
        }
    }

    const size_t limite_;
    std::mutex mutex_;
    std::condition_variable fim_;
    std::deque<std::function<void()>> esperando_;
    size_t ativas_ = 0;
};

constexpr size_t LIMITE_CONEXOES = 512;
// A request head must arrive this soon after connecting, and an idle
// kept-alive connection is closed after this long: the web view sends its
// requests at once, and anything slower only holds a thread.
constexpr time_t ESPERA_SEGUNDOS = 2;

using servidor_pagina::Arquivo;
using servidor_pagina::Tabela;
using servidor_pagina::montarTabela;

void erro(httplib::Response& res, int status, const std::string& texto) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(texto, "text/plain; charset=utf-8");
}

// Only the page's own origin may read it: a name that some site made point at
// 127.0.0.1 (DNS rebinding) arrives with that name as its Host.
bool hostProprio(const httplib::Request& req, const std::string& host) {
    return req.get_header_value_count("Host") == 1 && req.get_header_value("Host") == host;
}

// Every method gets the same answer for a path; only the path is compared,
// so a query part does not matter.
void responder(const Tabela& tabela, const std::string& host, const httplib::Request& req,
               httplib::Response& res) {
    if (!hostProprio(req, host)) return erro(res, 421, "421 misdirected request\n");
    auto it = tabela.find(req.path);
    if (it == tabela.end()) return erro(res, 404, "404 page not found\n");
    res.status = 200;
    res.set_header("Cache-Control", it->second.cache);
    if (it->first != "/" && it->first != "/voz.js") res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(it->second.corpo, it->second.tipo);
}

}  // namespace

struct ServidorPagina::Interno {
    httplib::Server servidor;
    std::thread thread;
};

ServidorPagina::ServidorPagina() : interno_(std::make_unique<Interno>()) {}

ServidorPagina::~ServidorPagina() {
    if (!interno_->thread.joinable()) return;
    interno_->servidor.stop();
    interno_->thread.join();
}

Resultado<std::string> ServidorPagina::iniciar() {
    if (interno_->thread.joinable()) return errSimples("O servidor da página já está aberto.");
    auto& servidor = interno_->servidor;
    int porta = servidor.bind_to_any_port("127.0.0.1");
    if (porta <= 0) return errSimples("Não consegui abrir o servidor da página em 127.0.0.1.");
    auto tabela = std::make_shared<const Tabela>(montarTabela());
    const std::string host = "127.0.0.1:" + std::to_string(porta);
    servidor.new_task_queue = [] { return new ThreadPorConexao(LIMITE_CONEXOES); };
    servidor.set_read_timeout(ESPERA_SEGUNDOS, 0);
    servidor.set_keep_alive_timeout(ESPERA_SEGUNDOS);
    // Headers and body go out in separate writes; without this the body
    // waits for the browser's delayed acknowledgement of the headers.
    servidor.set_tcp_nodelay(true);
    servidor.set_pre_routing_handler([tabela, host](const httplib::Request& req, httplib::Response& res) {
        responder(*tabela, host, req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // A request the library could not read (a method it does not know, a
    // broken request line) never reached the table, and its Host was never
    // read: it gets a plain error like every other refusal.
    using Resposta = httplib::Server::HandlerResponse;
    servidor.set_error_handler(std::function<Resposta(const httplib::Request&, httplib::Response&)>(
        [](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return Resposta::Unhandled;
            erro(res, res.status, res.status == 400 ? "400 bad request\n" : std::to_string(res.status) + " erro\n");
            return Resposta::Handled;
        }));
    interno_->thread = std::thread([&servidor] { servidor.listen_after_bind(); });
    // A stop asked for before the loop runs would be lost, so the server is
    // known to be running before anyone can ask.
    while (!servidor.is_running()) std::this_thread::yield();
    return "http://" + host + "/";
}
