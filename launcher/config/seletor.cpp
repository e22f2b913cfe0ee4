/*
 * Turns a folder picked in the chooser into the folder to show and whether the game is in it. On
 * cancel, or with no chooser, the page's current field is used instead. A pick of the game's own
 * system folder is lifted to its parent when only the parent holds the game.
 */
#include "config/seletor.hpp"

#include <algorithm>
#include <filesystem>

#include "config/config.hpp"
#include "plataforma/seletor_pasta.hpp"

namespace fs = std::filesystem;

namespace {

// Compares in ASCII lowercase, so "System" and "SYSTEM" match too.
bool ehSystem(std::string nome) {
    std::transform(nome.begin(), nome.end(), nome.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return nome == "system";
}

// The path without separators at its end, so "jogo/system/" names "system".
fs::path semBarraFinal(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

PastaEscolhida procurarPasta(SeletorPasta& seletor, const std::string& atual) {
    return procurarPasta(&seletor, atual);
}

PastaEscolhida procurarPasta(SeletorPasta* seletor, const std::string& atual) {
    std::string escolhida = seletor ? seletor->escolherPasta(tituloSeletorPasta) : std::string();
    std::string pasta = escolhida.empty() ? atual : escolhida;
    fs::path p = semBarraFinal(pasta);
    if (ehSystem(p.filename().string()) && !jogoExiste(p) && jogoExiste(p.parent_path()))
        pasta = p.parent_path().string();
    return {pasta, jogoExiste(pasta)};
}
