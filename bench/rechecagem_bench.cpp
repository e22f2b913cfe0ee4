// Forced re-check (every file read and hashed) against `openssl dgst
// -sha256` over the same files, as throughput: the anchor's time over ours.
// Two sets: many small files, and four large ones.
//
//     build/bench_rechecagem [--pequenos=20000] [--kib=8] [--grandes=4] [--mib=256] [--pares=5]
#include <unistd.h>

#include <cstring>

#include "arquivos_bench.hpp"
#include "plataforma/posix/posix.hpp"
#include "atualizador/hashes.hpp"
#include "atualizador/verificar.hpp"
#include "pares.hpp"

namespace {

// Our side uses a new CacheHash on every call, so no result from an earlier run carries over and
// each run reads and hashes every file again. Any entry in r.baixar means a generated file no
// longer matches its own manifest entry; the run exits, since a timing over bad files would mean
// nothing.
void medir(const std::string& nome, const std::filesystem::path& jogo, const std::vector<arqManifest>& arquivos,
           const std::string& ancoraCmd, int pares, const std::string& meta) {
    auto pasta = disco::doSistema().abrirPasta(jogo);
    auto nosso = [&] {
        CacheHash cache;
        auto r = verificarArquivos(arquivos, **pasta, cache, true, {});
        if (!r.baixar.empty()) {
            std::fprintf(stderr, "%zu arquivos ruins?\n", r.baixar.size());
            std::exit(1);
        }
    };
    auto ancora = [&] { bench::comando(ancoraCmd); };
    nosso();  // both read from the page cache from here on
    ancora();
    // No `preparar` is passed, so nothing is reset or dropped between measurements and both sides
    // keep hitting the warm page cache.
    auto par = bench::medirPares(pares, ancora, nosso);
    // The ratio is the anchor's time over ours, so higher is better: an anchor median of 3.2 s
    // against ours of 2.0 s reports 1.60x, which meets the "≥ 1.6x" goal.
    bench::relatar(nome, "openssl dgst -sha256", bench::s(par.nosso), bench::s(par.ancora), par.ancora / par.nosso,
                   "vazão / vazão da âncora", meta, std::to_string(trabalhadoresHash()) + " trabalhadores");
}

}  // namespace

int main(int argc, char** argv) {
    const long pequenos = bench::argumentoInteiro(argc, argv, "pequenos", 20000);
    const long kib = bench::argumentoInteiro(argc, argv, "kib", 8);
    const long grandes = bench::argumentoInteiro(argc, argv, "grandes", 4);
    const long mib = bench::argumentoInteiro(argc, argv, "mib", 256);
    const int pares = int(bench::argumentoInteiro(argc, argv, "pares", 5));
    {
        // Each PastaBench lives only inside its braces, so the small-file folder is removed before
        // the large files are written and the disk holds one set at a time.
        bench::PastaBench raiz("rechecagem-pequenos");
        std::fprintf(stderr, "criando %ld arquivos de %ld KiB...\n", pequenos, kib);
        // With the defaults this writes 20000 files of 8192 bytes, spread 500 per folder over
        // dados/p0 to dados/p39.
        auto arquivos = bench::criarArquivos(raiz.caminho, size_t(pequenos), [&](size_t) { return size_t(kib) << 10; });
        // The anchor lists the files with find and passes them through xargs, so a few openssl
        // processes hash all of them instead of one per file.
        medir("Rechecagem forçada, " + std::to_string(pequenos) + " arquivos de " + std::to_string(kib) + " KiB",
              raiz.caminho, arquivos,
              "cd '" + raiz.caminho.string() + "' && find dados -type f -print0 | xargs -0 openssl dgst -sha256 > /dev/null",
              pares, "≥ 1.6x");
    }
    {
        bench::PastaBench raiz("rechecagem-grandes");
        std::fprintf(stderr, "criando %ld arquivos de %ld MiB...\n", grandes, mib);
        auto arquivos = bench::criarArquivos(raiz.caminho, size_t(grandes), [&](size_t) { return size_t(mib) << 20; });
        std::string lista;
        // Each path is quoted so the single command line below hands all the large files to one
        // openssl run.
        for (const auto& e : arquivos) lista += " '" + (raiz.caminho / e.Caminho).string() + "'";
        medir("Rechecagem forçada, " + std::to_string(grandes) + " × " + std::to_string(mib) + " MiB", raiz.caminho,
              arquivos, "openssl dgst -sha256" + lista + " > /dev/null", pares, "≥ 1.8x");
    }
}
