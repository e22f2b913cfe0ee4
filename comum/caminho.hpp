#pragma once
// Turning a manifest path into a path inside the game folder. The check is
// lexical and follows Windows rules on every OS, so a manifest that passes
// here is safe on every player's machine.
#include <filesystem>
#include <optional>
#include <string>

// The full path of `caminho` (manifest form, "/" between folders) inside
// `pasta`, or nothing when the path is refused: empty, with a "\", absolute,
// with a ":" (drive letters, streams), naming a Windows device, with an
// element ending in a dot or a space, climbing out of the folder, or naming
// the folder itself.
std::optional<std::filesystem::path> caminhoSeguro(const std::filesystem::path& pasta, const std::string& caminho);
