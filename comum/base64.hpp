#pragma once
// Standard base64 (RFC 4648 alphabet with "+" and "/", "=" padding).
#include <optional>
#include <string>
#include <string_view>

namespace base64 {

// No line breaks.
std::string codificar(std::string_view bytes);

// Strict: padding is required and any character outside the alphabet fails,
// except line breaks (CR, LF), which are skipped.
std::optional<std::string> decodificar(std::string_view texto);

}  // namespace base64
