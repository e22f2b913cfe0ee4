/*
 * Creates the data folder with mode 0700 after creating any missing parents with default
 * permissions; an existing folder returns success untouched, and EEXIST covers one made meanwhile.
 */
#include "servico/pasta_dados.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

Status criarPastaDados(const fs::path& dados) {
    std::error_code ec;
    if (fs::is_directory(dados, ec)) return {};
    if (dados.has_parent_path()) fs::create_directories(dados.parent_path(), ec);
    if (ec) return Erro::simples("não consegui criar a pasta de dados " + dados.string() + ": " + ec.message());
    if (::mkdir(dados.c_str(), 0700) != 0 && errno != EEXIST)
        return Erro::simples("não consegui criar a pasta de dados " + dados.string() + ": " + std::strerror(errno));
    return {};
}
