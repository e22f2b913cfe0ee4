#pragma once
// The patch area: a published copy of the game client with its manifest.
//
// Each publication is a complete folder "patch/versoes/<n>" holding
// "manifest.json" and "arquivos/"; the link "patch/atual" names the one being
// served and is swapped in one step, so a launcher never sees a manifest
// whose files are half copied. The last few publications stay (`manter`), and
// a file request that names its digest ("?v=") is answered from the one that
// lists it, so a launcher that fetched its manifest just before a release
// finishes its patch with the files that manifest promised.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comum/resultado.hpp"
#include "servico/respostas.hpp"

struct OpcoesPublicar {
    std::filesystem::path jogo;
    std::string rotulo;                                  // the patch label; empty: the publication's number
    std::optional<std::filesystem::path> launcher;
    std::string versaoLauncher;
    std::optional<std::filesystem::path> chaveAssinatura;  // Ed25519 private key (PEM)
    int manter = 3;  // publications kept on disk, the new one included
    // A larger manifest is refused: launchers would fail to read it.
    int64_t limiteManifest = ::limiteManifest;
};

struct Publicacao {
    Manifest manifest;
    std::vector<std::string> ignorados;  // files left out, each with its reason
};

Resultado<Publicacao> publicar(const std::filesystem::path& dados, const OpcoesPublicar& opcoes);

// The files being served. Safe to use from many threads at once.
class AreaPatch {
public:
    explicit AreaPatch(std::filesystem::path dados);
    ~AreaPatch();
    // The current manifest file; an error when nothing was published.
    Resultado<std::filesystem::path> manifest() const;
    // The file for an address path (already %-decoded) below "/patch/arquivos/".
    // Only a plain relative path that ends at a regular file inside a
    // publication is found; anything else is an error. With `versao` of 16
    // hexadecimal digits (the start of the file's SHA-256), the file comes
    // from the newest kept publication whose manifest lists that path with
    // that digest, and is not found when none does; without it, from the
    // current publication.
    Resultado<std::filesystem::path> arquivo(std::string_view caminho, std::string_view versao = {}) const;

private:
    struct Indice;
    std::shared_ptr<const Indice> indice(const std::filesystem::path& publicacao) const;

    std::filesystem::path patch_;
    mutable std::mutex trava_;
    mutable std::map<std::filesystem::path, std::shared_ptr<const Indice>> indices_;
};

// A manifest path is plain: segments separated by "/", none empty, "." or
// "..", and no "\" or control character anywhere.
bool caminhoPlano(std::string_view caminho);
