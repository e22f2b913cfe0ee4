#pragma once
// The JSON records the service writes and reads, each with its fields in
// wire order.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "comum/json.hpp"
#include "comum/manifest.hpp"
#include "comum/registros.hpp"

// The records the launcher reads too are declared once, shared.
using RespostaStatus = respostaStatus;
using RespostaLogin = respostaLogin;
using RespostaSair = respostaSair;
using AvisoAPI = avisoAPI;
using FarmAPI = farmAPI;
using RespostaAvisos = respostaAvisos;
using ArqManifest = arqManifest;
using ArqLauncher = arqLauncher;
using Manifest = manifest;

// Any refused request: a short Portuguese reason for whoever reads it.
struct RespostaErro {
    bool OK = false;
    std::string Msg;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("ok", &RespostaErro::OK), json::campo("msg", &RespostaErro::Msg)};
    }
};

struct RespostaOk {
    bool OK = true;
    static constexpr auto camposJson() { return std::tuple{json::campo("ok", &RespostaOk::OK)}; }
};

struct MembroVoz {
    int64_t ID = 0;
    std::string Nome;
    bool NaVoz = false;
    bool Eu = false;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("id", &MembroVoz::ID), json::campo("nome", &MembroVoz::Nome),
                          json::campo("na_voz", &MembroVoz::NaVoz), json::campo("eu", &MembroVoz::Eu)};
    }
};

struct SinalVoz {
    int64_t ID = 0;
    int64_t De = 0;
    std::string Tipo;
    std::string Dados;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("id", &SinalVoz::ID), json::campo("de", &SinalVoz::De),
                          json::campo("tipo", &SinalVoz::Tipo), json::campo("dados", &SinalVoz::Dados)};
    }
};

// `Sala` is the party's number: one party always comes as the same number.
struct RespostaEstado {
    bool OK = true;
    std::optional<int64_t> Sala;
    int64_t Eu = 0;
    std::vector<MembroVoz> Membros;
    std::vector<SinalVoz> Sinais;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("ok", &RespostaEstado::OK), json::campo("sala", &RespostaEstado::Sala),
                          json::campo("eu", &RespostaEstado::Eu), json::campo("membros", &RespostaEstado::Membros),
                          json::campo("sinais", &RespostaEstado::Sinais)};
    }
};

struct RespostaSinal {
    bool OK = true;
    int64_t ID = 0;
    static constexpr auto camposJson() {
        return std::tuple{json::campo("ok", &RespostaSinal::OK), json::campo("id", &RespostaSinal::ID)};
    }
};

