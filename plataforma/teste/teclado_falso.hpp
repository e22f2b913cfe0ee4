#pragma once
// A key watcher driven by the test: `apertar`/`soltar` deliver events as the
// desktop would, on the calling thread.
#include <optional>
#include <string>

#include "plataforma/teclado.hpp"

class TecladoFalso : public Teclado {
public:
    std::optional<Erro> falha;  // when set, `iniciar` fails with it
    int inicios = 0;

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
