#include "config/config.hpp"

#include "comum/arquivos.hpp"
#include "plataforma/sistema.hpp"

namespace fs = std::filesystem;

fs::path pastaDados(Sistema& sistema) {
    fs::path base = sistema.pastaAplicacoes();
    if (base.empty()) base = sistema.pastaTemporaria();
    fs::path p = base / "Quorvintel";
    std::error_code ec;
    fs::create_directories(p, ec);
    // The account key and the settings live here: for the player's eyes only.
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
    return p;
}

Config carregarConfig(Sistema& sistema, const fs::path& dados) {
    Config c;
    if (auto texto = arquivos::lerTudo(dados / "launcher.json")) {
        // Errors are deliberately ignored: a broken file leaves the defaults
        // (a syntax error touches nothing; a wrong-typed member only itself).
        (void)json::ler(*texto, c);
    }
    if (c.Pasta.empty()) c.Pasta = pastaPadrao(sistema).string();
    return c;
}

Status salvarConfig(const Config& c, const fs::path& dados) {
    return arquivos::gravarAtomico(dados / "launcher.json", json::escreverIndentado(c));
}

fs::path pastaPadrao(Sistema& sistema) {
    auto exe = sistema.executavel();
    if (!exe) return {};
    fs::path pasta = exe->parent_path();
    for (const fs::path& candidata : {pasta, pasta.parent_path()})
        if (jogoExiste(candidata)) return candidata;
    return pasta;
}

bool jogoExiste(const fs::path& pasta) {
    if (pasta.empty()) return false;
    std::error_code ec;
    auto st = fs::status((pasta / "system" / "qz.exe").lexically_normal(), ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}
