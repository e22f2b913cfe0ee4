#include "atualizador/patch.hpp"

#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "atualizador/autoatualizar.hpp"
#include "atualizador/baixar.hpp"
#include "atualizador/cache.hpp"
#include "atualizador/hashes.hpp"
#include "atualizador/verificar.hpp"
#include "base/chamadas_pagina.hpp"
#include "comum/caminho.hpp"

using namespace std::chrono_literals;

namespace {

constexpr auto intervaloBaixando = 120ms;
constexpr auto intervaloVerificando = 100ms;
constexpr auto esperaEntreTentativas = 2s;
constexpr auto esperaAposLauncher = 4s;
constexpr int tentativas = 3;

progresso fase(const char* nome) {
    progresso p;
    p.Fase = nome;
    return p;
}

bool ehSemPermissao(const Erro& e) { return e.eh(disco::errSemPermissao); }

// The run's own state, from its first step to its last event.
class Corrida {
public:
    Corrida(Atualizador& a, bool forcado, std::stop_token parar) : a_(a), forcado_(forcado), parar_(parar) {}

    void rodar() {
        auto m = baixarManifest(a_.cliente);
        if (!m) return enviar(a_, fase("semrede"));
        m_ = std::move(*m);
        if (atualizouLauncher()) return;
        auto nome = a_.estado.lerConfig([](const Config& c) { return std::filesystem::path(c.Pasta); });
        if (!jogoExiste(nome)) return enviar(a_, fase("sempasta"));
        // The whole run works through one handle on the folder it checked,
        // so every file lands in that folder and nowhere else.
        auto pasta = a_.disco.abrirPasta(nome);
        if (!pasta) return enviar(a_, fase("sempasta"));
        pasta_ = std::move(*pasta);
        verificar(consultarEnquantoCarregaCache());
        // A launcher that quits mid-run ends it here, silently.
        if (parar_.stop_requested()) return;
        baixarTudo();
    }

private:
    // True when a new launcher took over and this run must end silently.
    bool atualizouLauncher() {
        if (!m_.Launcher || !versaoMaior(m_.LauncherVersao, a_.versao)) return false;
        progresso p = fase("launcher");
        p.Versao = m_.LauncherVersao;
        enviar(a_, p);
        auto st = atualizarLauncher(a_, *m_.Launcher);
        if (st) return true;
        progresso e = fase("erro");
        e.Erro = textoFalhaLauncher(st.erro(), m_.LauncherVersao);
        enviar(a_, e);
        a_.relogio.dormir(esperaAposLauncher, parar_);
        return false;
    }

    // The files' metadata is queried on other threads while this one reads
    // the cache: neither needs the other, and on a cached folder the two are
    // nearly all the verification costs.
    std::vector<Consulta> consultarEnquantoCarregaCache() {
        std::vector<Consulta> consultas;
        std::exception_ptr falha;
        std::thread t;
        try {
            t = std::thread([&] {
                try {
                    consultas = consultarArquivos(m_.Arquivos, *pasta_, trabalhadoresHash());
                } catch (...) {
                    falha = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
        }
        cache_ = carregarCache(a_.estado.dados);
        if (!t.joinable()) return consultarArquivos(m_.Arquivos, *pasta_, 1);
        t.join();
        if (falha) std::rethrow_exception(falha);
        return consultas;
    }

    void verificar(std::vector<Consulta> consultas) {
        const auto n = int64_t(m_.Arquivos.size());
        auto v = verificarArquivos(m_.Arquivos, std::move(consultas), *pasta_, cache_, forcado_, [&](size_t i, bool ultimo) {
            // The page shows a moving bar, not a list: a few events a second
            // say as much as one per file, and a cached folder of 100k files
            // would otherwise spend most of its time on events.
            auto agora = a_.relogio.agora();
            if (!ultimo && ultimoVerificando_ && agora - *ultimoVerificando_ < intervaloVerificando) return;
            ultimoVerificando_ = agora;
            progresso p = fase("verificando");
            p.Pct = (int64_t(i) * 100 + 100) / n;
            p.Arquivo = m_.Arquivos[i].Caminho;
            p.Atual = int64_t(i) + 1;
            p.Total = n;
            enviar(a_, p);
        }, parar_);
        baixar_ = std::move(v.baixar);
        cacheMudou_ = v.cacheMudou;
    }

    void salvarSeMudou() {
        if (cacheMudou_) salvarCache(a_.estado.dados, cache_);
        cacheMudou_ = false;
    }

    void baixarTudo() {
        for (const auto& b : baixar_) totalBytes_ += b.entrada.Tamanho;
        const auto m = int64_t(baixar_.size());
        for (int64_t k = 0; k < m; ++k) {
            const ParaBaixar& b = baixar_[size_t(k)];
            auto st = baixarComTentativas(b, k + 1, m);
            if (parar_.stop_requested()) {
                salvarSeMudou();
                return;
            }
            if (!st) {
                salvarSeMudou();
                progresso p = fase("erro");
                p.Erro = explicarErro(st.erro(), b.entrada.Caminho);
                return enviar(a_, p);
            }
            bytesFeitos_ += b.entrada.Tamanho;
            if (auto info = pasta_->consultar(b.relativo))
                cacheMudou_ |= lembrar(cache_, b.entrada.Caminho, itemCache{info->tamanho, info->dataNs, b.entrada.Sha256});
        }
        salvarSeMudou();
        progresso p = fase("pronto");
        p.Pct = 100;
        p.Versao = m_.Versao;
        enviar(a_, p);
    }

    Status baixarComTentativas(const ParaBaixar& b, int64_t atual, int64_t total) {
        const arqManifest& e = b.entrada;
        auto aoProgredir = [&](int64_t recebidos) { progredir(e, recebidos, atual, total); };
        std::string url = urlArquivo(a_.cliente.base, e.Caminho, e.Tamanho, e.Sha256);
        Status st;
        for (int tentativa = 1;; ++tentativa) {
            st = baixarArquivo(a_.cliente, *pasta_, url, b.relativo, e.Tamanho, e.Sha256, aoProgredir);
            if (st || ehSemPermissao(st.erro()) || st.erro().eh(errArquivoEmUso)) return st;
            if (!a_.relogio.dormir(esperaEntreTentativas, parar_)) return st;
            if (tentativa == tentativas) return st;
        }
    }

    // At most one "baixando" per 120 ms across every file and try of the run.
    void progredir(const arqManifest& e, int64_t recebidos, int64_t atual, int64_t total) {
        auto agora = a_.relogio.agora();
        if (ultimoBaixando_ && agora - *ultimoBaixando_ <= intervaloBaixando) return;
        ultimoBaixando_ = agora;
        progresso p = fase("baixando");
        p.Pct = totalBytes_ < 1 ? 100 : (bytesFeitos_ + recebidos) * 100 / totalBytes_;
        p.Arquivo = e.Caminho;
        p.Atual = atual;
        p.Total = total;
        p.Versao = m_.Versao;
        enviar(a_, p);
    }

    Atualizador& a_;
    bool forcado_;
    std::stop_token parar_;
    manifest m_;
    std::unique_ptr<disco::Pasta> pasta_;
    CacheHash cache_;
    bool cacheMudou_ = false;
    std::vector<ParaBaixar> baixar_;
    int64_t totalBytes_ = 0;
    int64_t bytesFeitos_ = 0;
    std::optional<Relogio::Instante> ultimoBaixando_;
    std::optional<Relogio::Instante> ultimoVerificando_;
};

}  // namespace

void enviar(Atualizador& a, const progresso& p) {
    // A flood of progress events collapses to the newest one of each phase
    // per pass of the UI thread; every other event reaches the page as sent.
    if (p.Fase == "verificando" || p.Fase == "baixando")
        a.ponte.chamarPaginaProgresso("progressoPatch:" + p.Fase, pagina::progressoPatch(p));
    else
        a.ponte.chamarPagina(pagina::progressoPatch(p));
}

std::string explicarErro(const Erro& erro, const std::string& caminho) {
    if (erro.eh(errArquivoEmUso)) return "Feche o jogo para atualizar (" + caminho + " está em uso).";
    if (ehSemPermissao(erro)) return "Sem permissão para gravar na pasta do jogo. Instale fora de Arquivos de Programas.";
    return "Falha ao baixar " + caminho + ". Tente de novo.";
}

void rodarPatch(Atualizador& a, bool forcado, std::stop_token parar) { Corrida(a, forcado, parar).rodar(); }

void iniciarPatch(Atualizador& a, bool forcado) {
    int livre = 0;
    if (!a.estado.patchRodando.compare_exchange_strong(livre, 1)) return;
    bool iniciou = a.iniciarTarefa([&a, forcado](std::stop_token parar) {
        // The flag drops back to 0 however the run ends.
        struct Liberar {
            std::atomic<int>& flag;
            ~Liberar() { flag.store(0); }
        } fim{a.estado.patchRodando};
        rodarPatch(a, forcado, parar);
    });
    if (!iniciou) a.estado.patchRodando.store(0);
}
