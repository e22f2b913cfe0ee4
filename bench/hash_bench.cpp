// Hashing throughput of hashArquivo (the forced re-check of the patch run)
// beside the command-line baselines over the same file: `sha256sum` and
// `openssl dgst -sha256`. Each figure is the median of several repetitions;
// the file sits in the page cache, so every one measures hashing, not the disk.
//
//     build/bench/bench_hash --benchmark_repetitions=5
//
// Set QUORVINTEL_BENCH_MIB to change the file size (default 256).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "atualizador/baixar.hpp"

namespace {

int64_t tamanhoMiB() {
    const char* v = std::getenv("QUORVINTEL_BENCH_MIB");
    return v ? std::atoll(v) : 256;
}

const std::filesystem::path& arquivoDeTeste() {
    static std::filesystem::path p = [] {
        auto caminho = std::filesystem::temp_directory_path() /
                       ("quorvintel-bench-hash-" + std::to_string(tamanhoMiB()) + "MiB.bin");
        if (!std::filesystem::exists(caminho) || int64_t(std::filesystem::file_size(caminho)) != tamanhoMiB() << 20) {
            std::mt19937_64 g(42);
            std::string bloco(1 << 20, '\0');
            std::ofstream f(caminho, std::ios::binary);
            for (int64_t i = 0; i < tamanhoMiB(); ++i) {
                for (size_t j = 0; j < bloco.size(); j += 8) {
                    uint64_t x = g();
                    bloco.replace(j, 8, reinterpret_cast<const char*>(&x), 8);
                }
                f.write(bloco.data(), std::streamsize(bloco.size()));
            }
        }
        return caminho;
    }();
    return p;
}

void porComando(benchmark::State& estado, const std::string& comando) {
    std::string linha = comando + " '" + arquivoDeTeste().string() + "' > /dev/null";
    for (auto _ : estado)
        if (std::system(linha.c_str()) != 0) estado.SkipWithError(("falhou: " + linha).c_str());
    estado.SetBytesProcessed(int64_t(estado.iterations()) * (tamanhoMiB() << 20));
}

void BM_hashArquivo(benchmark::State& estado) {
    const auto& p = arquivoDeTeste();
    for (auto _ : estado) {
        auto h = hashArquivo(p);
        if (!h) estado.SkipWithError(h.erro().texto().c_str());
        benchmark::DoNotOptimize(h);
    }
    estado.SetBytesProcessed(int64_t(estado.iterations()) * (tamanhoMiB() << 20));
}

void BM_baseline_sha256sum(benchmark::State& estado) { porComando(estado, "sha256sum"); }
void BM_baseline_openssl_dgst(benchmark::State& estado) { porComando(estado, "openssl dgst -sha256"); }

}  // namespace

BENCHMARK(BM_hashArquivo)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_baseline_sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_baseline_openssl_dgst)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
