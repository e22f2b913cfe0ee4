#pragma once
// Hashing, randomness and signatures for the service, all through OpenSSL.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "comum/resultado.hpp"

namespace cripto {

// `n` bytes from the system's cryptographic generator.
Resultado<std::string> aleatorio(size_t n);

std::string hex(std::string_view bytes);

// SHA-256 of a text, as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view dados);
// SHA-256 of a file's content, read in blocks.
Resultado<std::string> sha256Arquivo(const std::filesystem::path& caminho);

// PBKDF2-HMAC-SHA256 with a 32-byte result.
Resultado<std::string> pbkdf2(std::string_view senha, std::string_view sal, int iteracoes);

// Compares two secrets in time that depends only on their length.
bool iguaisEmTempoConstante(std::string_view a, std::string_view b);

// Ed25519: signs a file's bytes with the private key in a PEM file and gives
// the 64-byte signature in standard base64.
Resultado<std::string> assinarArquivo(const std::filesystem::path& chavePem,
                                      const std::filesystem::path& arquivo);
// Writes a new private key as PEM (readable by its owner only) and gives the
// raw 32-byte public key in standard base64.
Resultado<std::string> gerarChaveAssinatura(const std::filesystem::path& chavePem);

}  // namespace cripto
