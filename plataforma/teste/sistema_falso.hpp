/*
 * Tests set the three paths and the session error directly; every call to `iniciarComSessao`
 * appends its `ligar` flag in call order, whether it then fails or succeeds.
 */
#pragma once
// A settable stand-in for the OS's process and session facilities.
#include <vector>

#include "plataforma/sistema.hpp"

class SistemaFalso : public Sistema {
public:
    std::filesystem::path aplicacoes, temporaria, exe;
    std::optional<Erro> erroSessao;
    std::vector<bool> chamadasSessao;

    std::filesystem::path pastaAplicacoes() override { return aplicacoes; }
    std::filesystem::path pastaTemporaria() override { return temporaria; }
    Resultado<std::filesystem::path> executavel() override {
        // Leaving `exe` empty makes the executable lookup fail instead of giving an empty path.
        if (exe.empty()) return Erro::simples("executável desconhecido");
        return exe;
    }
    Status iniciarComSessao(bool ligar) override {
        chamadasSessao.push_back(ligar);
        if (erroSessao) return *erroSessao;
        return {};
    }
};
