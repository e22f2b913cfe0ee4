// Cryptography on Windows: SHA-256 and random bytes from the system's CNG
// (bcrypt.dll), Ed25519 checks from libgcrypt (CNG has no Ed25519), which is
// shipped as a DLL beside the launcher.
#include <windows.h>
#include <bcrypt.h>
#include <gcrypt.h>

#include <mutex>

#include "plataforma/cripto.hpp"

namespace cripto {

struct Sha256::Estado {
    BCRYPT_HASH_HANDLE h = nullptr;
};

namespace {

// The algorithm provider is opened once; hash objects made from it are
// independent and may be used from different threads.
BCRYPT_ALG_HANDLE provedorSha256() {
    static BCRYPT_ALG_HANDLE p = [] {
        BCRYPT_ALG_HANDLE a = nullptr;
        BCryptOpenAlgorithmProvider(&a, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        return a;
    }();
    return p;
}

bool gcryptPronto() {
    static bool pronto = [] {
        if (!gcry_check_version(GCRYPT_VERSION)) return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return pronto;
}

struct Sexp {
    gcry_sexp_t s = nullptr;
    ~Sexp() {
        if (s) gcry_sexp_release(s);
    }
};

}  // namespace

Sha256::Sha256() : e_(std::make_unique<Estado>()) {
    // A null object buffer lets CNG allocate and own the hash state.
    BCryptCreateHash(provedorSha256(), &e_->h, nullptr, 0, nullptr, 0, 0);
}

Sha256::~Sha256() {
    if (e_->h) BCryptDestroyHash(e_->h);
}

void Sha256::reiniciar() {
    if (e_->h) BCryptDestroyHash(e_->h);
    e_->h = nullptr;
    BCryptCreateHash(provedorSha256(), &e_->h, nullptr, 0, nullptr, 0, 0);
}

void Sha256::adicionar(std::string_view dados) {
    while (!dados.empty()) {
        ULONG parte = ULONG(std::min<size_t>(dados.size(), 1u << 30));
        BCryptHashData(e_->h, reinterpret_cast<PUCHAR>(const_cast<char*>(dados.data())), parte, 0);
        dados.remove_prefix(parte);
    }
}

std::string Sha256::digest() {
    std::string d(32, '\0');
    BCryptFinishHash(e_->h, reinterpret_cast<PUCHAR>(d.data()), ULONG(d.size()), 0);
    return d;
}

bool verificarEd25519(std::string_view chavePublica, std::string_view assinatura, std::string_view mensagem) {
    if (chavePublica.size() != 32 || assinatura.size() != 64 || !gcryptPronto()) return false;
    Sexp chave, sig, dados;
    if (gcry_sexp_build(&chave.s, nullptr, "(public-key(ecc(curve Ed25519)(flags eddsa)(q %b)))",
                        int(chavePublica.size()), chavePublica.data()) ||
        gcry_sexp_build(&sig.s, nullptr, "(sig-val(eddsa(r %b)(s %b)))", 32, assinatura.data(), 32,
                        assinatura.data() + 32) ||
        gcry_sexp_build(&dados.s, nullptr, "(data(flags eddsa)(hash-algo sha512)(value %b))", int(mensagem.size()),
                        mensagem.data()))
        return false;
    return gcry_pk_verify(sig.s, dados.s, chave.s) == 0;
}

bool aleatorio(void* destino, size_t n) {
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, static_cast<PUCHAR>(destino), ULONG(n),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

void apagar(void* p, size_t n) { SecureZeroMemory(p, n); }

}  // namespace cripto
