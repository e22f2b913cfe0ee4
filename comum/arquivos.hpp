#pragma once
// File writes that survive a crash: data is flushed to disk before the
// temporary file is renamed over its target in one step. The system calls
// live in the platform's own source file, picked by the build.
#include <filesystem>
#include <string>
#include <string_view>

#include "comum/resultado.hpp"

namespace arquivos {

// Creates or truncates `caminho`, writes `dados` and flushes them to disk.
Status gravarSincronizado(const std::filesystem::path& caminho, std::string_view dados);
// Replaces `destino` by `origem` in one step.
Status renomearSobre(const std::filesystem::path& origem, const std::filesystem::path& destino);
// Reads a whole file.
Resultado<std::string> lerTudo(const std::filesystem::path& caminho);

struct OpcoesGravacao {
    // The temporary's name: the target's followed by this, in its folder.
    std::string sufixo = ".novo";
    // Permission bits of the new file, where the file system keeps them.
    // The default suits files that only their owner should read.
    unsigned modo = 0600;
    // Whatever already sits at the temporary's name (a stale file, a link
    // planted there) is removed first and the temporary created afresh, so
    // the data never goes through a link to some other file.
    bool semSeguirLinks = true;
    // A failed write removes its temporary instead of leaving it behind.
    bool removerTemporario = true;
};

// The one durable write: `dados` go to the temporary, are flushed, and the
// temporary is renamed over `destino`. On failure `destino` is untouched.
Status gravarAtomico(const std::filesystem::path& destino, std::string_view dados, const OpcoesGravacao& opcoes = {});

// The system's own description of an errno value.
std::string textoDoSistema(int codigo);

}  // namespace arquivos
