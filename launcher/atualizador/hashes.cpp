/*
 * Computes SHA-256 digests of folder files, one at a time through hashNaPasta or many at once
 * through HashesEmParalelo. Its workers claim indices from the atomic proximo_ and store each
 * result in its slot under m_. tomar hands those results out by index, sleeping on pronto_ until
 * they are in. When no worker could start, tomar hashes on the calling thread.
 */
#include "atualizador/hashes.hpp"

#include <algorithm>

#include "atualizador/baixar.hpp"

namespace {
// How many results `tomar` lets the workers get ahead by before it wakes.
constexpr size_t loteEspera = 64;
}  // namespace

// hardware_concurrency may report 0 when it cannot tell, and the clamp turns that into 1.
unsigned trabalhadoresHash() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

Resultado<std::string> hashNaPasta(disco::Pasta& pasta, const std::string& relativo, std::vector<char>& buffer,
                                   Sha256& hash) {
    auto leitura = pasta.abrirLeitura(relativo);
    if (!leitura) return leitura.erro();
    // The buffer is sized only on first use, so a caller that passes the same vector for every
    // file allocates once.
    if (buffer.empty()) buffer.resize(size_t(tamanhoBufferDownload));
    hash.reiniciar();
    for (;;) {
        auto n = (*leitura)->ler(buffer.data(), buffer.size());
        if (!n) return n.erro();
        // A read of 0 bytes marks the end of the file, so an empty file yields the digest of no
        // data.
        if (*n == 0) return hash.hex();
        hash.adicionar(std::string_view(buffer.data(), *n));
    }
}

// resultados_ is sized from relativos_ in the initializer list, which works only because
// relativos_ is declared first and already holds the moved list.
HashesEmParalelo::HashesEmParalelo(disco::Pasta& pasta, std::vector<std::string> relativos, unsigned trabalhadores)
    : pasta_(pasta), relativos_(std::move(relativos)), resultados_(relativos_.size()) {
    // Never more threads than files: 8 workers for 3 files start 3, and an empty list starts none.
    const size_t n = std::min<size_t>(std::max(trabalhadores, 1u), relativos_.size());
    for (size_t k = 0; k < n; ++k) {
        try {
            trabalhadores_.emplace_back([this] { trabalhar(); });
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the ones running (or `tomar`) do the work
        }
    }
}

HashesEmParalelo::~HashesEmParalelo() {
    parar_ = true;
    for (auto& t : trabalhadores_) t.join();
}

void HashesEmParalelo::trabalhar() {
    std::vector<char> buffer;
    Sha256 hash;
    while (!parar_) {
        // fetch_add gives each index to exactly one worker, in list order.
        size_t i = proximo_.fetch_add(1);
        if (i >= relativos_.size()) return;
        auto r = hashNaPasta(pasta_, relativos_[i], buffer, hash);
        bool acordar = false;
        {
            std::lock_guard l(m_);
            resultados_[i] = std::move(r);
            ++feitos_;
            // Example: tomar waiting on index 10 sets alvo_ to 74, so it sleeps until slot 10 is
            // filled and 74 results in all are in.
            acordar = esperando_ != SIZE_MAX && resultados_[esperando_].has_value() && feitos_ >= alvo_;
        }
        if (acordar) pronto_.notify_one();
    }
}

Resultado<std::string> HashesEmParalelo::tomar(size_t i) {
    if (trabalhadores_.empty()) {
        std::vector<char> buffer;
        Sha256 hash;
        return hashNaPasta(pasta_, relativos_[i], buffer, hash);
    }
    std::unique_lock l(m_);
    if (!resultados_[i]) {
        esperando_ = i;
        alvo_ = std::min(i + loteEspera, relativos_.size());
        pronto_.wait(l, [&] { return resultados_[i].has_value() && feitos_ >= alvo_; });
        esperando_ = SIZE_MAX;
    }
    auto r = std::move(*resultados_[i]);
    resultados_[i].reset();
    return r;
}
