// The account key's stored form on Windows: base64 of the block that
// CryptProtectData makes for the current user. Only this user on this machine
// can open it; there is no master key, so the secret store goes unused.
#include "sessao/chave.hpp"

#include "base/estado.hpp"
#include "plataforma/win32/dpapi.hpp"
#include "comum/base64.hpp"

namespace sessao {

std::string protegerChave(Cofre&, const std::string& chave) {
    auto bloco = win32::protegerDPAPI(chave);
    if (!bloco) return {};
    return base64::codificar(*bloco);
}

std::string abrirChave(Cofre&, const std::string& guardada) {
    auto bloco = base64::decodificar(guardada);
    // Nothing that could hold a key: the system is not asked at all.
    if (!bloco || bloco->empty()) return {};
    auto claro = win32::abrirDPAPI(*bloco);
    if (!claro) return {};
    return *claro;
}

std::string lerChave(Estado& estado, Cofre& cofre) {
    std::string guardada = estado.lerConfig([](const Config& c) { return c.Chave; });
    return abrirChave(cofre, guardada);
}

}  // namespace sessao
