#pragma once
// A loopback stand-in for the service's launcher API: records every request
// and answers each action with a settable body and status.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct PedidoAPI {
    std::string metodo, acao, corpo;
    std::multimap<std::string, std::string> cabecalhos;  // names in lower case

    size_t quantos(const std::string& nome) const { return cabecalhos.count(nome); }
    std::string cabecalho(const std::string& nome) const {
        auto it = cabecalhos.find(nome);
        return it == cabecalhos.end() ? "" : it->second;
    }
};

struct RespostaAPI {
    RespostaAPI(std::string c = R"({"ok":true})", int s = 200, std::chrono::milliseconds a = {},
                std::function<void()> d = {})
        : corpo(std::move(c)), status(s), atraso(a), durante(std::move(d)) {}
    std::string corpo;
    int status;
    std::chrono::milliseconds atraso;
    std::function<void()> durante;  // runs while the client waits for this reply
};

class ServidorAPI {
public:
    ServidorAPI() {
        // One request per connection, so stopping never waits on an idle keep-alive.
        srv_.set_keep_alive_max_count(1);
        srv_.Get("/launcher_api.php", [this](const auto& q, auto& r) { atender(q, r); });
        srv_.Post("/launcher_api.php", [this](const auto& q, auto& r) { atender(q, r); });
        porta_ = srv_.bind_to_any_port("127.0.0.1");
        fio_ = std::thread([this] { srv_.listen_after_bind(); });
        // `stop` is a no-op until the accept loop runs, so wait for it.
        while (!srv_.is_running()) std::this_thread::yield();
    }
    ~ServidorAPI() {
        srv_.stop();
        fio_.join();
    }

    std::string endereco() const { return "http://127.0.0.1:" + std::to_string(porta_); }

    void responder(const std::string& acao, RespostaAPI r) {
        std::lock_guard l(m_);
        respostas_[acao] = std::move(r);
    }
    void responder(const std::string& acao, const std::string& corpo) { responder(acao, RespostaAPI{corpo}); }

    std::vector<PedidoAPI> pedidos() {
        std::lock_guard l(m_);
        return pedidos_;
    }
    PedidoAPI ultimo() {
        std::lock_guard l(m_);
        return pedidos_.empty() ? PedidoAPI{} : pedidos_.back();
    }

private:
    void atender(const httplib::Request& q, httplib::Response& r) {
        PedidoAPI p{q.method, q.get_param_value("acao"), q.body, {}};
        for (const auto& [k, v] : q.headers) {
            std::string nome = k;
            for (char& c : nome) c = char(std::tolower(static_cast<unsigned char>(c)));
            // httplib adds these itself on the server side.
            if (nome == "remote_addr" || nome == "remote_port" || nome == "local_addr" || nome == "local_port") continue;
            p.cabecalhos.emplace(nome, v);
        }
        RespostaAPI resp;
        {
            std::lock_guard l(m_);
            pedidos_.push_back(p);
            if (auto it = respostas_.find(p.acao); it != respostas_.end()) resp = it->second;
        }
        if (resp.durante) resp.durante();
        if (resp.atraso.count()) std::this_thread::sleep_for(resp.atraso);
        r.status = resp.status;
        r.set_content(resp.corpo, "application/json");
    }

    httplib::Server srv_;
    std::thread fio_;
    int porta_ = 0;
    std::mutex m_;
    std::map<std::string, RespostaAPI> respostas_;
    std::vector<PedidoAPI> pedidos_;
};
