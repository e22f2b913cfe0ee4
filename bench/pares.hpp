#pragma once
// Side-by-side timing for the benchmarks: the anchor and our code run in
// interleaved pairs (anchor, ours, anchor, ours, ...) so that a busy machine
// slows both alike, and the report gives the median of each and their ratio.
// The last line of each benchmark is one JSON object that bench/rodar
// gathers into the table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

inline double segundos(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Par {
    double ancora = 0;  // median seconds
    double nosso = 0;
};

// `preparar` runs untimed before every single measurement (dropping caches,
// resetting a folder).
inline Par medirPares(int pares, const std::function<void()>& ancora, const std::function<void()>& nosso,
                      const std::function<void()>& preparar = {}) {
    std::vector<double> a, n;
    for (int i = 0; i < pares; ++i) {
        if (preparar) preparar();
        a.push_back(segundos(ancora));
        if (preparar) preparar();
        n.push_back(segundos(nosso));
        std::fprintf(stderr, "  par %d: âncora %.4f s, nosso %.4f s\n", i + 1, a.back(), n.back());
    }
    return {mediana(a), mediana(n)};
}

// Runs a shell command and stops the benchmark when it fails.
inline void comando(const std::string& c) {
    if (std::system(c.c_str()) != 0) {
        std::fprintf(stderr, "falhou: %s\n", c.c_str());
        std::exit(1);
    }
}

inline std::string json(const std::string& s) {
    std::string r = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') r += '\\';
        r += c;
    }
    return r + "\"";
}

// One line for the table. `razao` is "how many times better than the
// anchor" or "how many times the anchor's time", as `leitura` says.
inline void relatar(const std::string& medida, const std::string& ancora, const std::string& nosso,
                    const std::string& ancoraTexto, double razao, const std::string& leitura, const std::string& meta,
                    const std::string& extra = "") {
    std::printf("%s: nosso %s, âncora (%s) %s, razão %.2fx (%s; meta %s)%s%s\n", medida.c_str(), nosso.c_str(),
                ancora.c_str(), ancoraTexto.c_str(), razao, leitura.c_str(), meta.c_str(), extra.empty() ? "" : "; ",
                extra.c_str());
    std::printf("{\"medida\":%s,\"nosso\":%s,\"ancora\":%s,\"ancora_valor\":%s,\"razao\":%.3f,\"leitura\":%s,"
                "\"meta\":%s,\"extra\":%s}\n",
                json(medida).c_str(), json(nosso).c_str(), json(ancora).c_str(), json(ancoraTexto).c_str(), razao,
                json(leitura).c_str(), json(meta).c_str(), json(extra).c_str());
    std::fflush(stdout);
}

inline std::string s(double segundos) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f s", segundos);
    return b;
}

inline long argumentoInteiro(int argc, char** argv, const char* nome, long padrao) {
    std::string prefixo = std::string("--") + nome + "=";
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(prefixo, 0) == 0) return std::atol(argv[i] + prefixo.size());
    return padrao;
}

}  // namespace bench
