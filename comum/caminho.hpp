#pragma once
// The one rule for manifest paths, kept by the launcher before it writes a
// file and by the service before it publishes one, so a published name is
// always one every launcher accepts. The check is lexical and follows
// Windows rules on every OS: a manifest that passes here is safe on every
// player's machine.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Why `caminho` (manifest form, "/" between folders) is refused, as a short
// Portuguese phrase; nothing when it is accepted. Refused: empty, with a "\",
// a control character (U+0000 to U+001F, U+007F), a leading "/", a ":"
// (drive letters, streams), an element naming a Windows device or ending in
// a dot or a space, climbing out of the folder, or naming the folder itself.
std::optional<std::string> motivoRecusa(std::string_view caminho);

// `caminho` lexically cleaned ("." and empty elements dropped, each ".."
// cancelling the element before it), still in manifest form, or nothing when
// `motivoRecusa` refuses it. Costs no more than a scan for a path that is
// already clean, which is nearly every one.
std::optional<std::string> relativoSeguro(std::string_view caminho);

// The full path of `caminho` inside `pasta`, lexically cleaned, or nothing
// when `motivoRecusa` refuses it.
std::optional<std::filesystem::path> caminhoSeguro(const std::filesystem::path& pasta, const std::string& caminho);
