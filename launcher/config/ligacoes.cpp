/*
 * Backs the settings screen's two page bindings. One copies the live settings record into the
 * object the page reads; the other writes the page's folder and switches into that record, saves
 * it and applies the start-with-session choice. Both touch the shared record only under its lock.
 */
#include "config/ligacoes.hpp"

#include "base/estado.hpp"
#include "plataforma/sistema.hpp"
#include "plataforma/textos.hpp"
#include "voz/teclas.hpp"

namespace ligacao {

namespace {
// Trims white space from both ends. Empty or all-blank input gives an empty string, and "
// /jogos/qz \n" becomes "/jogos/qz".
std::string aparado(const std::string& s) {
    const char* brancos = " \t\n\r\f\v";
    auto ini = s.find_first_not_of(brancos);
    if (ini == std::string::npos) return {};
    return s.substr(ini, s.find_last_not_of(brancos) - ini + 1);
}
}  // namespace

json::Objeto lerConfig(Estado& estado, const Teclado* teclado) {
    std::lock_guard l(estado.travaConfig);
    const Config& c = estado.configAtual;
    return {
        {"pasta", c.Pasta},
        {"esconder", c.EsconderAoJogar},
        {"versao", versaoLauncher},
        {"ok", jogoExiste(c.Pasta)},
        {"conta", c.Conta},
        {"avisos", c.AvisosBandeja},
        {"iniciar", c.IniciarComWindows},
        {"vozMic", c.VozMic},
        {"vozModo", c.VozModo},
        {"vozTecla", c.VozTecla},
        {"vozTeclaNome", nomeTecla(c.VozTecla, teclado)},
        {"vozVolume", json::Valor(static_cast<long long>(c.VozVolume))},
    };
}

Resultado<bool> salvarConfig(Estado& estado, Sistema& sistema, const std::string& pasta,
                             bool esconder, bool avisos, bool iniciar) {
    std::string limpa = aparado(pasta);
    Status salvo;
    {
        std::lock_guard l(estado.travaConfig);
        Config& c = estado.configAtual;
        c.Pasta = limpa;
        c.EsconderAoJogar = esconder;
        c.AvisosBandeja = avisos;
        c.IniciarComWindows = iniciar;
        // Saved while the lock is still held, so no other change can land between the update and
        // the write.
        salvo = ::salvarConfig(c, estado.dados);
    }
    // Applied even when saving failed. A save error is reported ahead of a session error.
    Status sessao = sistema.iniciarComSessao(iniciar);
    if (!salvo) return salvo.erro();
    if (!sessao) return errSimples(std::string(textosSistema().inicioSessao) + sessao.erro().texto());
    return jogoExiste(limpa);
}

}  // namespace ligacao
