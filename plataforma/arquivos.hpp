#pragma once
// File writes that survive a crash: data is flushed to disk before the
// temporary file is renamed over its target in one step.
#include <filesystem>
#include <string_view>

#include "comum/resultado.hpp"

namespace arquivos {

// Creates or truncates `caminho`, writes `dados` and flushes them to disk.
Status gravarSincronizado(const std::filesystem::path& caminho, std::string_view dados);
// Replaces `destino` by `origem` in one step.
Status renomearSobre(const std::filesystem::path& origem, const std::filesystem::path& destino);
// Reads a whole file.
Resultado<std::string> lerTudo(const std::filesystem::path& caminho);
// Writes `dados` to `destino` + ".novo", then renames it over `destino`.
Status gravarAtomico(const std::filesystem::path& destino, std::string_view dados);

// The system's own description of an errno value.
std::string textoDoSistema(int codigo);

}  // namespace arquivos
