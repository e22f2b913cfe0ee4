#pragma once
// The service's data folder holds password hashes, key hashes and the
// signing key: when the service creates it, only its owner may enter it.
#include <filesystem>

#include "comum/resultado.hpp"

// Creates `dados` (mode 0700) and any missing parents; an existing folder is
// left as its owner set it.
Status criarPastaDados(const std::filesystem::path& dados);
