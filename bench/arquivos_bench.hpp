#pragma once
// Game folders made up for the benchmarks: files of chosen sizes with
// random bytes, listed as manifest entries.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "atualizador/manifest.hpp"
#include "atualizador/sha256.hpp"

namespace bench {

// A fresh folder under the temporary folder, removed at the end.
struct PastaBench {
    explicit PastaBench(const std::string& nome) {
        caminho = std::filesystem::temp_directory_path() / ("quorvintel-bench-" + nome + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(caminho);
        std::filesystem::create_directories(caminho);
    }
    ~PastaBench() {
        std::error_code ec;
        std::filesystem::remove_all(caminho, ec);
    }
    std::filesystem::path caminho;
};

// Writes `quantos` files of `tamanho(i)` bytes under `pasta`, 500 per
// folder, and returns their manifest entries.
template <class Tamanho>
std::vector<arqManifest> criarArquivos(const std::filesystem::path& pasta, size_t quantos, Tamanho tamanho) {
    std::mt19937_64 g(7);
    std::vector<arqManifest> m;
    m.reserve(quantos);
    std::string bloco;
    for (size_t i = 0; i < quantos; ++i) {
        arqManifest e;
        e.Caminho = "dados/p" + std::to_string(i / 500) + "/arquivo" + std::to_string(i) + ".dat";
        e.Tamanho = int64_t(tamanho(i));
        std::filesystem::create_directories((pasta / e.Caminho).parent_path());
        std::ofstream f(pasta / e.Caminho, std::ios::binary);
        Sha256 h;
        for (int64_t feito = 0; feito < e.Tamanho;) {
            size_t n = size_t(std::min<int64_t>(e.Tamanho - feito, 1 << 20));
            bloco.resize(n);
            for (size_t j = 0; j + 8 <= n; j += 8) {
                uint64_t x = g();
                std::memcpy(bloco.data() + j, &x, 8);
            }
            f.write(bloco.data(), std::streamsize(n));
            h.adicionar(bloco);
            feito += int64_t(n);
        }
        e.Sha256 = h.hex();
        m.push_back(std::move(e));
    }
    return m;
}

}  // namespace bench
