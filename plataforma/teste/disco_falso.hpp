#pragma once
// The real file system, with chosen operations made to fail: a write that
// finds the disk full, a folder where nothing may be created, a rename or
// delete that the OS refuses. Every call is counted per operation. The same
// rules apply to work through an open game folder (`abrirPasta`), matched on
// the folder's path joined with the relative one.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "plataforma/disco.hpp"
#include "plataforma/posix/posix.hpp"

class DiscoFalso : public disco::Disco {
public:
    // Returns an error to make the operation on that path fail, or nothing to let it through.
    using Regra = std::function<std::optional<Erro>(const std::filesystem::path&)>;
    Regra falharCriarPastas, falharCriar, falharRenomear, falharRemover, falharExecucao, falharLeitura;
    // The write that would take the file past this many bytes fails (a full disk).
    std::optional<int64_t> espacoLivre;
    std::map<std::string, int> chamadas;

    Status criarPastas(const std::filesystem::path& p) override {
        if (auto e = aplicar("criarPastas", falharCriarPastas, p)) return *e;
        return real().criarPastas(p);
    }
    Resultado<std::unique_ptr<disco::Gravacao>> criar(const std::filesystem::path& p) override {
        if (auto e = aplicar("criar", falharCriar, p)) return *e;
        auto g = real().criar(p);
        if (!g) return g;
        return talvezCheia(std::move(*g));
    }
    Status renomearSobre(const std::filesystem::path& o, const std::filesystem::path& d) override {
        if (auto e = aplicar("renomear", falharRenomear, o)) return *e;
        return real().renomearSobre(o, d);
    }
    Status remover(const std::filesystem::path& p) override {
        if (auto e = aplicar("remover", falharRemover, p)) return *e;
        return real().remover(p);
    }
    Resultado<disco::InfoArquivo> consultar(const std::filesystem::path& p) override {
        contar("consultar");
        return real().consultar(p);
    }
    Status permitirExecucao(const std::filesystem::path& p) override {
        if (auto e = aplicar("permitirExecucao", falharExecucao, p)) return *e;
        return real().permitirExecucao(p);
    }
    Resultado<std::unique_ptr<disco::Pasta>> abrirPasta(const std::filesystem::path& p) override {
        contar("abrirPasta");
        auto pasta = real().abrirPasta(p);
        if (!pasta) return pasta;
        return std::unique_ptr<disco::Pasta>(std::make_unique<PastaFalsa>(*this, p, std::move(*pasta)));
    }

    int contagem(const std::string& op) {
        std::lock_guard l(m_);
        return chamadas[op];
    }

private:
    static disco::Disco& real() { return disco::doSistema(); }

    void contar(const char* op) {
        std::lock_guard l(m_);
        ++chamadas[op];
    }

    // Rules are set before the run starts; only the counters change while
    // the run's workers call in, hence the lock around them alone.
    std::optional<Erro> aplicar(const char* op, const Regra& r, const std::filesystem::path& p) {
        contar(op);
        return r ? r(p) : std::nullopt;
    }

    std::unique_ptr<disco::Gravacao> talvezCheia(std::unique_ptr<disco::Gravacao> g) {
        if (!espacoLivre) return g;
        return std::make_unique<GravacaoCheia>(std::move(g), *espacoLivre);
    }

    class PastaFalsa : public disco::Pasta {
    public:
        PastaFalsa(DiscoFalso& d, std::filesystem::path raiz, std::unique_ptr<disco::Pasta> real)
            : d_(d), raiz_(std::move(raiz)), real_(std::move(real)) {}

        Resultado<disco::InfoArquivo> consultar(std::string_view r) override {
            d_.contar("consultar");
            return real_->consultar(r);
        }
        Resultado<std::unique_ptr<disco::Leitura>> abrirLeitura(std::string_view r) override {
            if (auto e = d_.aplicar("abrirLeitura", d_.falharLeitura, em(r))) return *e;
            return real_->abrirLeitura(r);
        }
        Status criarPastas(std::string_view r) override {
            if (auto e = d_.aplicar("criarPastas", d_.falharCriarPastas, em(r))) return *e;
            return real_->criarPastas(r);
        }
        Resultado<std::unique_ptr<disco::Gravacao>> criarNovo(std::string_view r) override {
            if (auto e = d_.aplicar("criar", d_.falharCriar, em(r))) return *e;
            auto g = real_->criarNovo(r);
            if (!g) return g;
            return d_.talvezCheia(std::move(*g));
        }
        Status renomearSobre(std::string_view o, std::string_view dst) override {
            if (auto e = d_.aplicar("renomear", d_.falharRenomear, em(o))) return *e;
            return real_->renomearSobre(o, dst);
        }
        Status remover(std::string_view r) override {
            if (auto e = d_.aplicar("remover", d_.falharRemover, em(r))) return *e;
            return real_->remover(r);
        }
        Status permitirExecucao(std::string_view r) override {
            if (auto e = d_.aplicar("permitirExecucao", d_.falharExecucao, em(r))) return *e;
            return real_->permitirExecucao(r);
        }

    private:
        std::filesystem::path em(std::string_view r) const { return r.empty() ? raiz_ : raiz_ / std::string(r); }
        DiscoFalso& d_;
        std::filesystem::path raiz_;
        std::unique_ptr<disco::Pasta> real_;
    };

    std::mutex m_;

    class GravacaoCheia : public disco::Gravacao {
    public:
        GravacaoCheia(std::unique_ptr<disco::Gravacao> g, int64_t livre) : g_(std::move(g)), livre_(livre) {}
        Status gravar(std::string_view d) override {
            if (int64_t(d.size()) > livre_) return Erro::simples("write: No space left on device");
            livre_ -= int64_t(d.size());
            return g_->gravar(d);
        }
        Status sincronizar() override { return g_->sincronizar(); }
        void fechar() override { g_->fechar(); }

    private:
        std::unique_ptr<disco::Gravacao> g_;
        int64_t livre_;
    };
};
