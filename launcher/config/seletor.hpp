#pragma once
// The settings screen's folder chooser.
#include <string>

#include "comum/json.hpp"

class SeletorPasta;

inline constexpr const char* tituloSeletorPasta = "Escolha a pasta do Ostravel (a que tem a pasta system dentro)";

struct PastaEscolhida {
    std::string Pasta;  // the folder to show in the page's field
    bool Ok = false;    // the game is present in it

    static constexpr auto camposJson() {
        return std::tuple{json::campo("pasta", &PastaEscolhida::Pasta), json::campo("ok", &PastaEscolhida::Ok)};
    }
};

// Lets the player choose a folder; `atual` (the page's field, unchanged) when
// they cancel. The game's own "system" folder counts as the game folder. Saves nothing.
PastaEscolhida procurarPasta(SeletorPasta& seletor, const std::string& atual);
// The same where the desktop has no chooser (null): every choice is a cancel.
PastaEscolhida procurarPasta(SeletorPasta* seletor, const std::string& atual);
