#pragma once
// The patch area: a published copy of the game client with its manifest.
//
// Each publication is a complete folder "patch/versoes/<n>" holding
// "manifest.json" and "arquivos/"; the link "patch/atual" names the one being
// served and is swapped in one step, so a launcher never sees a manifest
// whose files are half copied. The previous publication stays until the next
// one, for launchers still downloading from it.
#include <filesystem>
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
    // A larger manifest is refused: launchers would fail to read it.
    int64_t limiteManifest = ::limiteManifest;
};

struct Publicacao {
    Manifest manifest;
    std::vector<std::string> ignorados;  // files left out, each with its reason
};

Resultado<Publicacao> publicar(const std::filesystem::path& dados, const OpcoesPublicar& opcoes);

// The files being served.
class AreaPatch {
public:
    explicit AreaPatch(std::filesystem::path dados) : patch_(std::move(dados) / "patch") {}
    // The current manifest file; an error when nothing was published.
    Resultado<std::filesystem::path> manifest() const;
    // The file for an address path (already %-decoded) below "/patch/arquivos/".
    // Only a plain relative path that ends at a regular file inside the current
    // publication is found; anything else is an error.
    Resultado<std::filesystem::path> arquivo(std::string_view caminho) const;

private:
    std::filesystem::path patch_;
};

// A manifest path is plain: segments separated by "/", none empty, "." or
// "..", and no "\" or control character anywhere.
bool caminhoPlano(std::string_view caminho);
