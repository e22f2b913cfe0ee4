#pragma once
// A load generator for the service benchmarks: one thread, epoll, many
// connections on loopback, each from a chosen 127.x.y.z source address (so a
// per-address limit sees many clients). Every connection of a group repeats
// one request, closed loop (the next goes out when the reply is in) or at a
// fixed pace; a "trickle" group sends one byte at a time and never finishes.
// It runs for a bounded time and stops by itself.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct GrupoCarga {
    std::string nome;
    std::string pedido;              // the whole request; each "%%%%%%%%" becomes a running number

    int conexoes = 1;
    std::vector<std::string> origens;  // source addresses, used in turn
    int64_t pausaMs = 0;             // between a reply and the next request (0: at once)
    int64_t gotejarMs = 0;           // > 0: one byte every so often, never a whole request
};

struct MedidaGrupo {
    std::string nome;
    long respostas = 0;              // whole replies with status 200
    long recusas = 0;                // whole replies with another status
    long falhas = 0;                 // connections refused, reset or closed without a whole reply
    long cortadas = 0;               // trickling connections the server ended
    std::vector<double> latenciasMs;  // of every whole reply
    std::map<int, long> status;       // how many whole replies had each status other than 200
};

// Runs every group against 127.0.0.1:`porta` for `segundos`.
std::vector<MedidaGrupo> gerarCarga(int porta, const std::vector<GrupoCarga>& grupos, double segundos);

// 127.0.`terceiro`.1, .2, ... (`quantas` addresses).
std::vector<std::string> origens(int terceiro, int quantas);
double percentil(std::vector<double> v, double p);
// Raises the descriptor limit to its hard maximum: hundreds of connections
// have both of their ends in one benchmark process.
void liberarDescritores();
