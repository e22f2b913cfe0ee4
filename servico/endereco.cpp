/*
 * IPv4 text is kept as given, IPv4-mapped IPv6 becomes dotted IPv4, and other IPv6 keeps its first
 * 64 bits plus "/64". Text that does not parse is returned unchanged.
 */
#include "servico/endereco.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstring>

std::string chaveDeEndereco(std::string_view ip) {
    const std::string texto(ip);
    in_addr v4{};
    if (::inet_pton(AF_INET, texto.c_str(), &v4) == 1) return texto;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, texto.c_str(), &v6) != 1) return texto;
    std::array<char, INET6_ADDRSTRLEN> saida{};
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, &v6.s6_addr[12], 4);
        return ::inet_ntop(AF_INET, &v4, saida.data(), saida.size());
    }
    std::memset(&v6.s6_addr[8], 0, 8);
    return std::string(::inet_ntop(AF_INET6, &v6, saida.data(), saida.size())) + "/64";
}
