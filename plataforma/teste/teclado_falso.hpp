#pragma once
// A key watcher driven by the test: `apertar`/`soltar` deliver events as the
// desktop would, on the calling thread; `nomes` are the system's key names.
#include <map>
#include <optional>
#include <string>

#include "plataforma/teclado.hpp"

class TecladoFalso : public Teclado {
public:
    std::optional<Erro> falha;  // when set, `iniciar` fails with it
    int inicios = 0;
    std::map<int, std::string> nomes;  // virtual-key code -> system name

    std::optional<std::string> nomeSistema(int vk) const override {
        auto it = nomes.find(vk);
        if (it == nomes.end()) return std::nullopt;
        return it->second;
    }

    Status iniciar(Evento aoEvento) override {
        ++inicios;
        if (falha) return *falha;
        evento_ = std::move(aoEvento);
        return {};
    }

    void apertar(const std::string& codigo) { if (evento_) evento_(codigo, true); }
    void soltar(const std::string& codigo) { if (evento_) evento_(codigo, false); }
    bool ligado() const { return static_cast<bool>(evento_); }

private:
    Evento evento_;
};
