#pragma once
// Origins of web addresses, compared as origins and never as texts:
// "http://127.0.0.1:5000/" and "http://127.0.0.1:5000/voz.js" share one.
#include <string>
#include <string_view>

namespace wv2 {

// "scheme://host[:port]" in lower case, or empty for an address without an
// authority ("about:blank", "data:...").
std::wstring origemDe(std::wstring_view endereco);

}  // namespace wv2
