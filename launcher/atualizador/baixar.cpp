#include "atualizador/baixar.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "atualizador/sha256.hpp"

std::filesystem::path temporarioDe(const std::filesystem::path& destino) {
    auto t = destino;
    t += ".baixando";
    return t;
}

bool ehProgramaNativo(std::string_view inicio) {
    return inicio.starts_with("\x7f" "ELF") || inicio.starts_with("#!");
}

namespace {

// The temporary file of one download: written, hashed and counted together.
struct Recepcao {
    disco::Pasta& pasta;
    std::string caminho;
    int64_t tamanho;
    const ProgressoDownload& progresso;
    std::unique_ptr<disco::Gravacao> arquivo;
    Sha256 hash{};
    int64_t recebidos = 0;
    std::string inicio{};  // the first bytes, to recognise a program


    Status abrir() {
        auto g = pasta.criarNovo(caminho);
        if (!g) return g.erro();
        arquivo = std::move(*g);
        return {};
    }

    Status receber(std::string_view pedaco) {
        if (recebidos + int64_t(pedaco.size()) > tamanho) return Erro::simples(textoCorrompido);
        if (auto st = arquivo->gravar(pedaco); !st) return st;
        hash.adicionar(pedaco);
        if (inicio.size() < 4) inicio.append(pedaco.substr(0, 4 - inicio.size()));
        recebidos += int64_t(pedaco.size());
        if (progresso) progresso(recebidos);
        return {};
    }

    void descartar() {
        if (!arquivo) return;
        arquivo->fechar();
        (void)pasta.remover(caminho);
    }
};

std::string pastaDe(const std::string& relativo) {
    auto i = relativo.rfind('/');
    return i == std::string::npos ? std::string() : relativo.substr(0, i);
}

}  // namespace

Status baixarArquivo(const ClientePatch& cliente, disco::Pasta& pasta, const std::string& url,
                     const std::string& relativo, int64_t tamanho, const std::string& sha256,
                     const ProgressoDownload& progresso) {
    if (auto st = pasta.criarPastas(pastaDe(relativo)); !st) return st;

    Recepcao r{pasta, relativo + ".baixando", tamanho, progresso, nullptr, {}};
    CorpoPatch corpo;
    corpo.abrir = [&] { return r.abrir(); };
    corpo.receber = [&](std::string_view p) { return r.receber(p); };
    corpo.tamanhoBuffer = tamanhoBufferDownload;
    if (auto st = pedir(cliente, url, corpo); !st) {
        r.descartar();
        return st;
    }
    if (!r.arquivo) return Erro::simples("o arquivo temporário não foi criado");

    if (r.hash.hex() != sha256 || r.recebidos != tamanho) {
        r.descartar();
        return Erro::simples(textoCorrompido);
    }
    // Flushed before the rename, so a crash leaves the old file or the whole
    // new one, never an empty target.
    if (auto st = r.arquivo->sincronizar(); !st) {
        r.descartar();
        return st;
    }
    r.arquivo->fechar();
    // A native program (the game client on Linux) must stay runnable; its
    // mode is set before the rename so the target never appears without it.
    if (ehProgramaNativo(r.inicio)) {
        if (auto st = pasta.permitirExecucao(r.caminho); !st) {
            (void)pasta.remover(r.caminho);
            return st;
        }
    }
    if (auto st = pasta.renomearSobre(r.caminho, relativo); !st) {
        (void)pasta.remover(r.caminho);
        return errArquivoEmUso;
    }
    return {};
}

Status baixarArquivo(const ClientePatch& cliente, disco::Disco& d, const std::string& url,
                     const std::filesystem::path& destino, int64_t tamanho, const std::string& sha256,
                     const ProgressoDownload& progresso) {
    if (auto st = d.criarPastas(destino.parent_path()); !st) return st;
    auto pasta = d.abrirPasta(destino.parent_path().empty() ? "." : destino.parent_path());
    if (!pasta) return pasta.erro();
    return baixarArquivo(cliente, **pasta, url, destino.filename().string(), tamanho, sha256, progresso);
}

Resultado<std::string> hashArquivo(const std::filesystem::path& arquivo) {
    // A stream opened from the path itself (wide on Windows), unbuffered:
    // the large reads below go straight to the file.
    std::ifstream f;
    f.rdbuf()->pubsetbuf(nullptr, 0);
    f.open(arquivo, std::ios::binary);
    if (!f) return Erro::simples("open " + arquivo.string() + ": " + std::strerror(errno));
    std::vector<char> buf(tamanhoBufferDownload);
    Sha256 h;
    for (;;) {
        f.read(buf.data(), std::streamsize(buf.size()));
        size_t n = size_t(f.gcount());
        h.adicionar(std::string_view(buf.data(), n));
        if (n < buf.size()) {
            if (f.bad()) return Erro::simples("read " + arquivo.string() + ": " + std::strerror(errno));
            break;
        }
    }
    return h.hex();
}
