#pragma once
// A real HTTP server on 127.0.0.1 and an ephemeral port, for tests. Routes
// are added before `iniciar`; the server stops when the object goes away.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class ServidorLoopback {
public:
    httplib::Server srv;

    ServidorLoopback() {
        // One request per connection: a kept-alive idle connection would hold
        // up shutdown until the server's read time-out.
        srv.set_keep_alive_max_count(1);
    }
    ~ServidorLoopback() { parar(); }

    void iniciar() {
        porta_ = srv.bind_to_any_port("127.0.0.1");
        t_ = std::thread([this] { srv.listen_after_bind(); });
        while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void parar() {
        encerrando = true;
        srv.stop();
        if (t_.joinable()) t_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(porta_); }
    int porta() const { return porta_; }

    // Handlers that stall poll this so shutdown never waits long.
    std::atomic<bool> encerrando{false};
    void esperarAteEncerrar(std::chrono::milliseconds maximo) {
        auto fim = std::chrono::steady_clock::now() + maximo;
        while (!encerrando && std::chrono::steady_clock::now() < fim)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    int porta_ = 0;
    std::thread t_;
};
