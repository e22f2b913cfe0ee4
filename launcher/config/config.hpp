#pragma once
// The launcher's settings record and its file, "launcher.json" in the data folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>

#include "comum/json.hpp"
#include "comum/resultado.hpp"

class Sistema;

inline constexpr const char* versaoLauncher = QUORVINTEL_VERSAO;

struct Config {
    std::string Pasta;
    bool EsconderAoJogar = true;
    bool AvisosBandeja = true;
    bool IniciarComWindows = false;
    std::string Conta;
    std::string Chave;
    int64_t UltimoAviso = 0;
    std::string VozMic;
    std::string VozModo = "ptt";
    std::string VozTecla = "MOUSE4";
    int64_t VozVolume = 80;

    static constexpr auto camposJson() {
        return std::tuple{
            json::campo("pasta", &Config::Pasta),
            json::campo("esconder_ao_jogar", &Config::EsconderAoJogar),
            json::campo("avisos_bandeja", &Config::AvisosBandeja),
            json::campo("iniciar_com_windows", &Config::IniciarComWindows),
            json::campo("conta", &Config::Conta),
            json::campo("chave", &Config::Chave),
            json::campo("ultimo_aviso", &Config::UltimoAviso),
            json::campo("voz_mic", &Config::VozMic),
            json::campo("voz_modo", &Config::VozModo),
            json::campo("voz_tecla", &Config::VozTecla),
            json::campo("voz_volume", &Config::VozVolume),
        };
    }
};

// The data folder ("Quorvintel" in the user's settings folder, else in the
// temporary folder), created on every call; a failure to create it shows up
// later as a failed read or write.
std::filesystem::path pastaDados(Sistema& sistema);

// Defaults, overlaid with whatever "launcher.json" holds; never fails.
Config carregarConfig(Sistema& sistema, const std::filesystem::path& dados);

// Writes the whole record through "launcher.json.novo". Callers hold the settings lock.
Status salvarConfig(const Config& c, const std::filesystem::path& dados);

// The folder of the executable or its parent, whichever holds the game;
// the executable's folder when neither does; empty when it is unknown.
std::filesystem::path pastaPadrao(Sistema& sistema);

// True when "<pasta>/system/qz.exe" exists and is not a folder.
bool jogoExiste(const std::filesystem::path& pasta);
