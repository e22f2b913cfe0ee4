#pragma once
// The real file system, with chosen operations made to fail: a write that
// finds the disk full, a folder where nothing may be created, a rename or
// delete that the OS refuses. Every call is counted per operation.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "plataforma/disco.hpp"
#include "plataforma/posix/posix.hpp"

class DiscoFalso : public disco::Disco {
public:
    // Returns an error to make the operation on that path fail, or nothing to let it through.
    using Regra = std::function<std::optional<Erro>(const std::filesystem::path&)>;
    Regra falharCriarPastas, falharCriar, falharRenomear, falharRemover, falharExecucao;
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
        if (!g || !espacoLivre) return g;
        return std::unique_ptr<disco::Gravacao>(std::make_unique<GravacaoCheia>(std::move(*g), *espacoLivre));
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
        ++chamadas["consultar"];
        return real().consultar(p);
    }
    Status permitirExecucao(const std::filesystem::path& p) override {
        if (auto e = aplicar("permitirExecucao", falharExecucao, p)) return *e;
        return real().permitirExecucao(p);
    }

private:
    static disco::Disco& real() { return disco::doSistema(); }

    std::optional<Erro> aplicar(const char* op, const Regra& r, const std::filesystem::path& p) {
        ++chamadas[op];
        return r ? r(p) : std::nullopt;
    }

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
