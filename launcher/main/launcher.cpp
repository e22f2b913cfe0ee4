/*
 * Builds and runs one launcher. The constructor settles the data folder, loads the settings and
 * creates the web window. iniciar then adds the tray, bridge, session, updater and folder chooser,
 * registers the page bindings, shows the page and starts the background tasks and push-to-talk.
 * rodar runs the UI loop, and encerrar stops and joins all tasks before the tray and window go
 * away. rodarLauncher calls them in that order.
 */
#include "main/launcher.hpp"

#include "atualizador/autoatualizar.hpp"
#include "atualizador/patch.hpp"
#include "bandeja/janela.hpp"
#include "config/config.hpp"
#include "config/ligacoes.hpp"
#include "config/seletor.hpp"
#include "main/jogo.hpp"
#include "main/status.hpp"
#include "plataforma/textos.hpp"
#include "sessao/avisos.hpp"
#include "sessao/chave.hpp"
#include "sessao/conta.hpp"
#include "voz/ligacoes_voz.hpp"
#include "voz/relogio_voz.hpp"
#include "voz/retransmissao.hpp"

Launcher::Launcher(Plataforma& plataforma, Switches switches, OpcoesLauncher opcoes)
    : p_(plataforma),
      switches_(switches),
      opcoes_(std::move(opcoes)),
      transporte_(plataforma.http, tarefas_.token()) {
    // Normalized once here, before the session, updater and status calls append paths to it.
    opcoes_.servico = http::semBarraFinal(opcoes_.servico);
    // The data folder must be set before the settings are read from it and before the web view's
    // profile folder is placed inside it.
    estado_.dados = pastaDados(p_.sistema);
    estado_.configAtual = carregarConfig(p_.sistema, estado_.dados);

    OpcoesJanela o;
    o.pastaPerfil = estado_.dados / "WebView2";
    o.switchesNavegador = switchesNavegador;
    janela_ = p_.desktop.criarJanela(o);
}

Launcher::~Launcher() { encerrar(); }

void Launcher::iniciar() {
    // The tray exists before the window may hide, so there is a way back.
    icone_ = p_.desktop.criarIconeBandeja();
    bandeja_ = std::make_unique<Bandeja>(icone_.get(), *janela_, estado_);
    bandeja_->criar();
    if (switches_.bandeja) esconderJanela(estado_, *janela_);

    ponte_ = std::make_unique<ponte::Ponte>(*janela_);
    sessao_ = std::make_unique<sessao::Sessao>(estado_, p_.cofre, *ponte_, transporte_, opcoes_.servico);
    // Each component gets a starter bound to the shared task set, so encerrar's stop and join also
    // reach the tasks they start.
    sessao_->iniciarTarefa = iniciarEm(tarefas_);
    sessao_->balao = [this](const std::string& titulo, const std::string& texto) { bandeja_->balao(titulo, texto); };
    atualizador_.reset(new Atualizador{estado_, *ponte_, p_.sistema, p_.disco, p_.processos, p_.relogio});
    atualizador_->cliente.base = opcoes_.servico;
    atualizador_->cliente.transporte = &transporte_;
    atualizador_->chavePublica = opcoes_.chavePublica;
    atualizador_->iniciarTarefa = iniciarEm(tarefas_);
    seletor_ = p_.desktop.criarSeletorPasta();
    registrarLigacoes();

    // The page loads while the rest of start-up runs: bindings exist, and
    // nothing the page calls can run before the loop does.
    mostrarPagina();
    iniciarTarefas();

    // Push-to-talk: events come from the UI thread's main loop and reach the
    // page through dispatch. Without a watcher the voice panel says so.
    teclaFalar_.conectar([this](std::string s) { ponte_->chamarPagina(std::move(s)); });
    // teclado_ may be null; lerConfig then names the key without it, and a failed install is
    // ignored.
    teclado_ = p_.desktop.criarTeclado();
    (void)voz::instalarTeclaFalar(estado_, teclaFalar_, teclado_.get());
}

// The fourteen page bindings, registered in this order. A failed
// registration is ignored: the page then sees no such function.
void Launcher::registrarLigacoes() {
    // A binding that returns a value or Resultado settles the page's promise with it; a void one
    // resolves with null, following the bridge's outcome rules.
    ponte::Ponte& p = *ponte_;
    JanelaWeb& janela = *janela_;
    (void)p.registrar("arrastar", [&janela] { janela.arrastar(); });
    (void)p.registrar("minimizar", [this, &janela] { esconderJanela(estado_, janela); });
    (void)p.registrar("fechar", [&janela] { janela.fechar(); });
    (void)p.registrar("lerConfig", [this] { return ligacao::lerConfig(estado_, teclado_.get()); });
    (void)p.registrar("salvarConfig", [this](std::string pasta, bool esconder, bool avisos, bool iniciar) {
        return ligacao::salvarConfig(estado_, p_.sistema, pasta, esconder, avisos, iniciar);
    });
    (void)p.registrar("entrar", [this](std::string login, std::string senha) {
        sessao::entrar(*sessao_, std::move(login), std::move(senha));
    });
    (void)p.registrar("vozChamar", [this](std::string acao, voz::Campos campos) {
        // A fresh relay is set up on every call. Its key is read only when the relay calls
        // lerChave.
        voz::Retransmissao r;
        r.servico = opcoes_.servico;
        r.transporte = &transporte_;
        r.lerChave = [this]() -> std::optional<std::string> {
            // The stored field is copied under the lock, and the lock is released before the vault
            // is consulted.
            std::string guardada = estado_.lerConfig([](const Config& c) { return c.Chave; });
            return sessao::abrirChave(p_.cofre, guardada);
        };
        r.lancar = iniciarEm(tarefas_);
        voz::vozChamar(r, [this](std::string s) { ponte_->chamarPagina(std::move(s)); }, std::move(acao),
                       std::move(campos));
    });
    (void)p.registrar("capturarTecla", [this] { teclaFalar_.capturar(); });
    (void)p.registrar("salvarVoz", [this](std::string mic, std::string modo, std::string tecla, int64_t volume) {
        return voz::salvarVoz(estado_, teclaFalar_, mic, modo, tecla, volume);
    });
    (void)p.registrar("sairConta", [this] { sessao::sairConta(*sessao_); });
    (void)p.registrar("procurarPasta", [this](std::string atual) { return procurarPasta(seletor_.get(), atual); });
    (void)p.registrar("pedirStatus", [this] {
        pedirStatus(*ponte_, OpcoesStatus{opcoes_.servico + "/status.php", limiteStatus, &transporte_},
                    iniciarEm(tarefas_));
    });
    (void)p.registrar("jogar", [this, &janela] { return jogar(estado_, janela, p_.abridor, iniciarEm(tarefas_)); });
    (void)p.registrar("iniciarPatch", [this](bool forcado) { iniciarPatch(*atualizador_, forcado); });
}

// The page from the loopback server; without a listener, the same page
// given as text (it then runs without the voice script).
void Launcher::mostrarPagina() {
    // The listener's address is preferred. When servidor_.iniciar gives none, the page is inlined
    // with its assets as data addresses.
    if (auto endereco = servidor_.iniciar())
        janela_->navegar(*endereco);
    else
        janela_->definirHTML(montarHTML());
}

void Launcher::iniciarTarefas() {
    tarefas_.iniciar([this](std::stop_token parar) {
        limparLauncherVelho(p_.sistema, p_.disco, p_.relogio, parar);
    });
    sessao::iniciarVigia(*sessao_);
    tarefas_.iniciar([this](std::stop_token parar) {
        // Each clock script goes to the page. While no push-to-talk key is available, the no-key
        // script follows it, so the panel keeps showing that.
        voz::rodarRelogioVoz(p_.relogio, [this](std::string s) {
            ponte_->chamarPagina(std::move(s));
            if (!teclaFalar_.disponivel()) ponte_->chamarPagina(voz::scriptSemTecla);
        }, parar);
    });
}

void Launcher::rodar() { janela_->rodar(); }

void Launcher::encerrar() {
    // Makes the destructor's call do nothing once rodarLauncher has already called encerrar.
    if (encerrado_) return;
    encerrado_ = true;
    // Stop is requested for every task before the join, so a waiting task such as the game watcher
    // returns instead of blocking it. Only then are the tray and window removed.
    tarefas_.parar();
    tarefas_.juntar();
    if (bandeja_) bandeja_->remover();
    if (janela_) janela_->esconder();
}

int rodarLauncher(const std::vector<std::string>& argumentos, Plataforma& plataforma, OpcoesLauncher opcoes) {
    Switches sw = lerSwitches(argumentos);
    if (!plataforma.desktop.unicaInstancia(sw.atualizado)) return 0;
    Launcher launcher(plataforma, sw, std::move(opcoes));
    // Without a web view only the warning is shown; iniciar and rodar must not run.
    if (!launcher.criado()) {
        plataforma.desktop.aviso(std::string(textosSistema().semNavegador));
        return 0;
    }
    launcher.iniciar();
    launcher.rodar();
    launcher.encerrar();
    return 0;
}
