#include "main/inicio.hpp"

#include <cstdlib>

#include <memory>
#include <thread>

#include "atualizador/autoatualizar.hpp"
#include "atualizador/patch.hpp"
#include "bandeja/bandeja.hpp"
#include "bandeja/janela.hpp"
#include "comum/http.hpp"
#include "config/config.hpp"
#include "config/ligacoes.hpp"
#include "config/seletor.hpp"
#include "main/estado.hpp"
#include "main/jogo.hpp"
#include "main/ponte.hpp"
#include "main/status.hpp"
#include "plataforma/cofre.hpp"
#include "plataforma/desktop.hpp"
#include "plataforma/processo.hpp"
#include "plataforma/sistema.hpp"
#include "plataforma/textos.hpp"
#include "sessao/avisos.hpp"
#include "sessao/chave.hpp"
#include "sessao/conta.hpp"
#include "sessao/sessao.hpp"
#include "voz/ligacoes_voz.hpp"
#include "voz/relogio_voz.hpp"
#include "voz/retransmissao.hpp"
#include "voz/servidor_ui.hpp"

namespace {

// The fourteen page bindings, registered in this order.
void registrarLigacoes(ponte::Ponte& p, Estado& estado, Sistema& sistema, Desktop& desktop, JanelaWeb& janela,
                       sessao::Sessao& conta) {
    p.registrar("arrastar", [&janela] { janela.arrastar(); });
    p.registrar("minimizar", [&janela, &estado] { esconderJanela(estado, janela); });
    p.registrar("fechar", [&janela] { janela.fechar(); });
    p.registrar("lerConfig", [&estado] { return ligacao::lerConfig(estado); });
    p.registrar("salvarConfig", [&estado, &sistema](std::string pasta, bool esconder, bool avisos, bool iniciar) {
        return ligacao::salvarConfig(estado, sistema, pasta, esconder, avisos, iniciar);
    });
    p.registrar("entrar", [&conta](std::string login, std::string senha) {
        sessao::entrar(conta, std::move(login), std::move(senha));
    });
    p.registrar("vozChamar", [&p, &estado, &conta](std::string acao, voz::Campos campos) {
        voz::Retransmissao r;
        r.servico = http::enderecoServico();
        auto guarda = estado.guardaVoz;
        r.lerChave = [guarda, &conta]() -> std::optional<std::string> {
            std::string guardada;
            if (!guarda->executar([&] { guardada = conta.estado.lerConfig([](const Config& c) { return c.Chave; }); }))
                return std::nullopt;
            return sessao::abrirChave(conta.cofre, guardada);
        };
        voz::vozChamar(r, [guarda, &p](std::string s) {
            guarda->executar([&] { p.chamarPagina(std::move(s)); });
        }, std::move(acao), std::move(campos));
    });
    p.registrar("capturarTecla", [&estado] { estado.teclaFalar.capturar(); });
    p.registrar("salvarVoz", [&estado](std::string mic, std::string modo, std::string tecla, int64_t volume) {
        return voz::salvarVoz(estado, estado.teclaFalar, mic, modo, tecla, volume);
    });
    p.registrar("sairConta", [&conta] { sessao::sairConta(conta); });
    p.registrar("procurarPasta", [seletor = std::shared_ptr<SeletorPasta>(desktop.criarSeletorPasta())](
                                     std::string atual) { return procurarPasta(seletor.get(), atual); });
    p.registrar("pedirStatus", [&p] { pedirStatus(p); });
    p.registrar("jogar", [&estado, &janela, abridor = std::shared_ptr<AbridorProgramas>(abridorDoSistema())] {
        return jogar(estado, janela, *abridor);
    });
    auto atualizador = std::make_shared<Atualizador>(estado, p, sistema);
    p.registrar("iniciarPatch", [atualizador](bool forcado) { iniciarPatch(atualizador, forcado); });
}

// The process ends here, without unwinding: background tasks (a download, a
// login, a game waiter) may still hold references to the window, the bridge
// and the shared state, and nothing waits for them. Destroying those objects
// under a running task would be a use-after-free, so none is destroyed.
[[noreturn]] void encerrarSemEsperar(JanelaWeb& janela) {
    janela.esconder();
    std::_Exit(0);
}

}  // namespace

Switches lerSwitches(const std::vector<std::string>& argumentos) {
    Switches s;
    for (size_t i = 1; i < argumentos.size(); ++i) {
        if (argumentos[i] == "--bandeja") s.bandeja = true;
        if (argumentos[i] == "--atualizado") s.atualizado = true;
    }
    return s;
}

int rodarLauncher(const std::vector<std::string>& argumentos, Desktop& desktop, Sistema& sistema) {
    Switches sw = lerSwitches(argumentos);
    if (!desktop.unicaInstancia(sw.atualizado)) return 0;

    Estado estado;
    estado.dados = pastaDados(sistema);
    estado.configAtual = carregarConfig(sistema, estado.dados);

    OpcoesJanela opcoes;
    opcoes.pastaPerfil = estado.dados / "WebView2";
    opcoes.switchesNavegador = switchesNavegador;
    auto janela = desktop.criarJanela(opcoes);
    if (!janela) {
        desktop.aviso(std::string(textosSistema().semNavegador));
        return 0;
    }

    // The tray exists before the window may hide, so there is a way back.
    auto iconeBandeja = desktop.criarIconeBandeja();
    Bandeja bandeja(iconeBandeja.get(), *janela, estado);
    bandeja.criar();

    if (sw.bandeja) esconderJanela(estado, *janela);

    ponte::Ponte p(*janela);
    // Account and notice tasks may outlive this function (the process ends
    // without waiting for them), so their session and the secret store live
    // as long as the process; the voice guard also stops them at shutdown.
    auto* conta = new sessao::Sessao(estado, *cofreDoSistema().release(), p, http::enderecoServico());
    conta->usarGuarda(estado.guardaVoz);
    conta->balao = [&bandeja](const std::string& titulo, const std::string& texto) { bandeja.balao(titulo, texto); };
    registrarLigacoes(p, estado, sistema, desktop, *janela, *conta);

    std::thread([&sistema] { limparLauncherVelho(sistema, disco::doSistema(), relogioReal()); }).detach();
    sessao::iniciarVigia(*conta);
    voz::RelogioReal relogioVoz;
    std::jthread tarefaRelogioVoz = voz::iniciarRelogioVoz(relogioVoz, [&p, &estado](std::string s) {
        p.chamarPagina(std::move(s));
        if (!estado.teclaFalar.disponivel()) p.chamarPagina(voz::scriptSemTecla);
    });

    // Push-to-talk: events come from the UI thread's main loop and reach the
    // page through dispatch. Without a watcher the voice panel says so.
    estado.teclaFalar.conectar([&p](std::string s) { p.chamarPagina(std::move(s)); });
    auto teclado = desktop.criarTeclado();
    (void)voz::instalarTeclaFalar(estado, estado.teclaFalar, teclado.get());

    // The page from the loopback server; without a listener, the same page
    // given as text (it then runs without the voice script).
    if (auto endereco = servirUI())
        janela->navegar(*endereco);
    else
        janela->definirHTML(montarHTML());

    janela->rodar();
    estado.guardaVoz->encerrar();
    // The notice watcher wakes from its pause, finds the guard closed and ends.
    estado.filaDespertar.sinalizar();
    bandeja.remover();
    encerrarSemEsperar(*janela);
}
