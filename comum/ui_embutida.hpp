#pragma once
// Read-only page files built into the executable, named relative to ui/.
#include <optional>
#include <string_view>

std::optional<std::string_view> arquivoUI(std::string_view nome);
