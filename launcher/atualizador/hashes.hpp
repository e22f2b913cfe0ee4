#pragma once
// Digests of many files of the game folder at once, spread over a few
// workers sized to the machine. Each worker keeps one read buffer and one
// hash context for all its files; results are taken back in list order.
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "atualizador/sha256.hpp"
#include "comum/resultado.hpp"
#include "plataforma/disco.hpp"

// One worker per core, at least one and never more than eight (past that
// the disk, not the cores, is what a re-check waits for).
unsigned trabalhadoresHash();

// The digest of one file of the folder as 64 lower-case hex digits, read
// through `buffer` into `hash` (both reused by the caller across files).
Resultado<std::string> hashNaPasta(disco::Pasta& pasta, const std::string& relativo, std::vector<char>& buffer,
                                   Sha256& hash);

class HashesEmParalelo {
public:
    // Starts hashing every listed file right away.
    HashesEmParalelo(disco::Pasta& pasta, std::vector<std::string> relativos,
                     unsigned trabalhadores = trabalhadoresHash());
    // Stops handing out files and waits for the workers' current ones.
    ~HashesEmParalelo();
    HashesEmParalelo(const HashesEmParalelo&) = delete;
    HashesEmParalelo& operator=(const HashesEmParalelo&) = delete;

    // The digest of the i-th listed file, waiting for it when still under way.
    // Each result is taken once.
    Resultado<std::string> tomar(size_t i);

private:
    void trabalhar();

    disco::Pasta& pasta_;
    std::vector<std::string> relativos_;
    std::vector<std::optional<Resultado<std::string>>> resultados_;
    std::atomic<size_t> proximo_{0};
    std::atomic<bool> parar_{false};
    std::mutex m_;
    std::condition_variable pronto_;
    // What `tomar` sleeps on, guarded by m_: the index it needs and how many
    // results must be in before it is woken. Waking it once per batch rather
    // than once per file keeps a re-check of small files from spending its
    // time in thread switches.
    size_t esperando_ = SIZE_MAX;
    size_t alvo_ = 0;
    size_t feitos_ = 0;
    std::vector<std::thread> trabalhadores_;
};
