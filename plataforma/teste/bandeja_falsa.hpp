#pragma once
// A tray icon that records what it was given and lets a test press its entries.
#include <string>
#include <utility>
#include <vector>

#include "plataforma/bandeja.hpp"

class BandejaFalsa : public IconeBandeja {
public:
    void mostrar(std::string_view png, const std::string& d, AcoesBandeja a) override {
        ++mostrado;
        icone = std::string(png);
        dica = d;
        acoes = std::move(a);
    }
    void remover() override { ++removido; }
    void notificar(const std::string& titulo, const std::string& texto) override {
        notificacoes.emplace_back(titulo, texto);
    }

    int mostrado = 0, removido = 0;
    std::string icone, dica;
    AcoesBandeja acoes;
    std::vector<std::pair<std::string, std::string>> notificacoes;
};
