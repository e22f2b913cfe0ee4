#pragma once
// The cryptographic primitives the core needs: SHA-256, Ed25519 signature
// checks, random bytes and wiping secrets. Each OS build links one
// implementation (OpenSSL on Linux; Windows' CNG and libgcrypt on Windows);
// both give the same results for the same input.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace cripto {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void adicionar(std::string_view dados);
    // The 32-byte digest; call `reiniciar` before hashing anew.
    std::string digest();
    // Starts a new digest, reusing what the object holds.
    void reiniciar();

private:
    struct Estado;
    std::unique_ptr<Estado> e_;
};

// True only when `assinatura` (64 bytes) is a valid Ed25519 signature of
// `mensagem` under `chavePublica` (32 bytes).
bool verificarEd25519(std::string_view chavePublica, std::string_view assinatura, std::string_view mensagem);

// Fills `destino` from the system's cryptographic random source.
bool aleatorio(void* destino, size_t n);

// Overwrites memory that held a secret in a way the compiler keeps.
void apagar(void* p, size_t n);

}  // namespace cripto
