#pragma once
// A signed-out launcher with fake page and secret store, a loopback launcher
// API, and background tasks run inline so each test reads results at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "base/estado.hpp"
#include "base/ponte.hpp"
#include "comum/arquivos.hpp"
#include "plataforma/teste/cofre_falso.hpp"
#include "plataforma/teste/host_falso.hpp"
#include "servidor_api.hpp"
#include "sessao/chave.hpp"
#include "sessao/sessao.hpp"
#include "apoio/transporte.hpp"

struct SessaoTeste : ::testing::Test {
    std::filesystem::path dados;
    Estado estado;
    HostFalso host;
    ponte::Ponte p{host};
    CofreFalso cofre;
    ServidorAPI servidor;
    std::unique_ptr<sessao::Sessao> s;

    void SetUp() override {
        dados = std::filesystem::temp_directory_path() /
                ("sessao-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dados);
        std::filesystem::create_directories(dados);
        estado.dados = dados;
        s = std::make_unique<sessao::Sessao>(estado, cofre, p, transporteReal(), servidor.endereco());
        s->iniciarTarefa = [](Tarefas::Trabalho t) { t({}); return true; };
        // Balloons land in the same list as page calls, so their order shows.
        s->balao = [this](const std::string& titulo, const std::string& texto) {
            host.scripts.push_back("balao[" + titulo + "|" + texto + "]");
        };
    }
    void TearDown() override { std::filesystem::remove_all(dados); }

    // Everything handed to the UI thread so far, in order.
    std::vector<std::string> naPagina() {
        host.drenar();
        auto v = host.scripts;
        host.scripts.clear();
        return v;
    }

    void guardarChave(const std::string& chave) {
        std::lock_guard l(estado.travaConfig);
        estado.configAtual.Conta = "Fulano";
        estado.configAtual.Chave = sessao::protegerChave(cofre, chave);
    }

    Config salvo() {
        Config c;
        if (auto t = arquivos::lerTudo(dados / "launcher.json")) (void)json::ler(*t, c);
        return c;
    }
    bool existeArquivo() { return std::filesystem::exists(dados / "launcher.json"); }
};
