#pragma once
// A scripted instance marker: gives the listed answers in turn (then the last
// one again) and records calls and sleeps instead of waiting.
#include <chrono>
#include <vector>

#include "plataforma/instancia.hpp"

class InstanciaFalsa : public Instancia {
public:
    std::vector<Marcador> respostas{Marcador::tomado};
    int tentativas = 0, chamadas = 0;
    std::vector<std::chrono::milliseconds> pausas;

    Marcador tomarMarcador() override {
        size_t i = std::min<size_t>(size_t(tentativas++), respostas.size() - 1);
        return respostas[i];
    }
    void chamarPrimeira() override { ++chamadas; }
    void dormir(std::chrono::milliseconds t) override { pausas.push_back(t); }
};
