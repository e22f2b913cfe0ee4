#pragma once
// One running launcher: the object that owns its state, window, bridge,
// account session, updater, page server, push-to-talk and every background
// task it starts. A platform's program entry builds the bundle of OS
// services and hands it to `rodarLauncher`; tests build the same object
// over fakes.
//
//     Launcher l(plataforma, lerSwitches(argumentos));
//     if (!l.criado()) ...;   // no web view: warn and leave
//     l.iniciar();            // tray, bindings, page, tasks
//     l.rodar();              // the UI loop, until the launcher quits
//     l.encerrar();           // stop and join every task, remove the tray
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "atualizador/atualizador.hpp"
#include "bandeja/bandeja.hpp"
#include "base/estado.hpp"
#include "base/ponte.hpp"
#include "base/relogio.hpp"
#include "base/tarefas.hpp"
#include "comum/http.hpp"
#include "main/inicio.hpp"
#include "main/servidor_pagina.hpp"
#include "plataforma/cofre.hpp"
#include "plataforma/desktop.hpp"
#include "plataforma/disco.hpp"
#include "plataforma/processo.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/sistema.hpp"
#include "sessao/sessao.hpp"
#include "voz/tecla_falar.hpp"

// The OS services a launcher runs on; each outlives the launcher.
struct Plataforma {
    Desktop& desktop;
    Sistema& sistema;
    disco::Disco& disco;
    Processos& processos;
    AbridorProgramas& abridor;
    Cofre& cofre;
    Relogio& relogio;
    http::Transporte& http;
};

// Build settings a test may replace.
struct OpcoesLauncher {
    std::string servico = QUORVINTEL_SERVICO;  // the service's base address
    std::string chavePublica = QUORVINTEL_CHAVE_PUBLICA;
};

class Launcher {
public:
    // Loads the settings and creates the window with its web view.
    Launcher(Plataforma& plataforma, Switches switches, OpcoesLauncher opcoes = {});
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // False when no web view could be created; nothing else may then be called.
    bool criado() const { return janela_ != nullptr; }
    // The rest of start-up: tray icon, bindings, the page, background tasks
    // and push-to-talk.
    void iniciar();
    // The UI loop, until a close request or the self-update ends it.
    void rodar();
    // Stops and joins every task, then takes the tray icon away. Safe to
    // call more than once; the destructor calls it too.
    void encerrar();

    Estado& estado() { return estado_; }
    Tarefas& tarefas() { return tarefas_; }
    JanelaWeb& janela() { return *janela_; }

private:
    void registrarLigacoes();
    void iniciarTarefas();
    void mostrarPagina();

    Plataforma& p_;
    Switches switches_;
    OpcoesLauncher opcoes_;
    Estado estado_;
    Tarefas tarefas_;
    // Every request of every task stops with the task set.
    http::TransporteParavel transporte_;
    std::unique_ptr<JanelaWeb> janela_;
    std::unique_ptr<IconeBandeja> icone_;
    std::unique_ptr<Bandeja> bandeja_;
    std::unique_ptr<ponte::Ponte> ponte_;
    std::unique_ptr<sessao::Sessao> sessao_;
    std::unique_ptr<Atualizador> atualizador_;
    std::unique_ptr<SeletorPasta> seletor_;
    TeclaFalar teclaFalar_;
    std::unique_ptr<Teclado> teclado_;
    ServidorPagina servidor_;
    bool encerrado_ = false;
};

// The whole process: the single-instance rule, then a launcher from start to
// quit. Every way out gives 0.
int rodarLauncher(const std::vector<std::string>& argumentos, Plataforma& plataforma, OpcoesLauncher opcoes = {});
