// Fuzz target for the JSON reader and writer: whatever parses must write,
// and what was written must parse and write again to the very same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comum/json_valor.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    auto v = json::analisar(texto);
    (void)json::analisarPrimeiro(texto);
    if (!v) return 0;
    auto escrito = json::codificar(*v);
    if (!escrito) std::abort();  // parsed numbers are always finite
    auto relido = json::analisar(*escrito);
    if (!relido) std::abort();
    if (json::escrever(*relido) != *escrito) std::abort();
    return 0;
}
