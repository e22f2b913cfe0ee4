#include "atualizador/patch.hpp"

#include <optional>
#include <vector>

#include "atualizador/autoatualizar.hpp"
#include "atualizador/baixar.hpp"
#include "atualizador/cache.hpp"
#include "atualizador/caminho.hpp"
#include "base/chamadas_pagina.hpp"

using namespace std::chrono_literals;

namespace {

constexpr auto intervaloBaixando = 120ms;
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
        if (!jogoExiste(pasta())) return enviar(a_, fase("sempasta"));
        cache_ = carregarCache(a_.estado.dados);
        verificar();
        // A launcher that quits mid-run ends it here, silently.
        if (parar_.stop_requested()) return;
        baixarTudo();
    }

private:
    std::filesystem::path pasta() {
        return a_.estado.lerConfig([](const Config& c) { return std::filesystem::path(c.Pasta); });
    }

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

    void verificar() {
        const auto n = int64_t(m_.Arquivos.size());
        for (int64_t i = 0; i < n && !parar_.stop_requested(); ++i) {
            const arqManifest& e = m_.Arquivos[size_t(i)];
            auto completo = caminhoSeguro(pasta(), e.Caminho);
            if (!completo) continue;
            progresso p = fase("verificando");
            p.Pct = (i * 100 + 100) / n;
            p.Arquivo = e.Caminho;
            p.Atual = i + 1;
            p.Total = n;
            enviar(a_, p);
            if (!estaBom(e, *completo)) baixar_.push_back(e);
        }
    }

    bool estaBom(const arqManifest& e, const std::filesystem::path& completo) {
        auto info = a_.disco.consultar(completo);
        if (!info || info->tamanho != e.Tamanho) return false;
        if (!forcado_) {
            auto it = cache_.find(e.Caminho);
            if (it != cache_.end() && it->second.Tamanho == info->tamanho && it->second.Data == info->dataNs &&
                it->second.Sha256 == e.Sha256)
                return true;
        }
        auto h = hashArquivo(completo);
        if (!h || *h != e.Sha256) return false;
        cache_[e.Caminho] = itemCache{info->tamanho, info->dataNs, *h};
        return true;
    }

    void baixarTudo() {
        for (const auto& e : baixar_) totalBytes_ += e.Tamanho;
        const auto m = int64_t(baixar_.size());
        for (int64_t k = 0; k < m; ++k) {
            const arqManifest& e = baixar_[size_t(k)];
            auto completo = caminhoSeguro(pasta(), e.Caminho);
            if (!completo) continue;  // accepted during verification; cannot happen
            auto st = baixarComTentativas(e, *completo, k + 1, m);
            if (parar_.stop_requested()) {
                salvarCache(a_.estado.dados, cache_);
                return;
            }
            if (!st) {
                salvarCache(a_.estado.dados, cache_);
                progresso p = fase("erro");
                p.Erro = explicarErro(st.erro(), e.Caminho);
                return enviar(a_, p);
            }
            bytesFeitos_ += e.Tamanho;
            if (auto info = a_.disco.consultar(*completo))
                cache_[e.Caminho] = itemCache{info->tamanho, info->dataNs, e.Sha256};
        }
        salvarCache(a_.estado.dados, cache_);
        progresso p = fase("pronto");
        p.Pct = 100;
        p.Versao = m_.Versao;
        enviar(a_, p);
    }

    Status baixarComTentativas(const arqManifest& e, const std::filesystem::path& completo, int64_t atual,
                               int64_t total) {
        auto aoProgredir = [&](int64_t recebidos) { progredir(e, recebidos, atual, total); };
        std::string url = urlArquivo(a_.cliente.base, e.Caminho, e.Tamanho, e.Sha256);
        Status st;
        for (int tentativa = 1;; ++tentativa) {
            st = baixarArquivo(a_.cliente, a_.disco, url, completo, e.Caminho, e.Tamanho, e.Sha256, aoProgredir);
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
    CacheHash cache_;
    std::vector<arqManifest> baixar_;
    int64_t totalBytes_ = 0;
    int64_t bytesFeitos_ = 0;
    std::optional<Relogio::Instante> ultimoBaixando_;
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
