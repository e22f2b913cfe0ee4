#include "plataforma/win32/webview2/origem.hpp"

#include <cwctype>

namespace wv2 {

std::wstring origemDe(std::wstring_view e) {
    auto sep = e.find(L"://");
    if (sep == std::wstring_view::npos || sep == 0) return {};
    auto fim = e.find_first_of(L"/?#", sep + 3);
    std::wstring_view autoridade = e.substr(sep + 3, fim == std::wstring_view::npos ? e.npos : fim - sep - 3);
    // Credentials before the host never count toward the origin.
    if (auto arroba = autoridade.rfind(L'@'); arroba != std::wstring_view::npos)
        autoridade.remove_prefix(arroba + 1);
    if (autoridade.empty()) return {};
    std::wstring o(e.substr(0, sep));
    o += L"://";
    o += autoridade;
    for (auto& c : o) c = wchar_t(std::towlower(c));
    return o;
}

}  // namespace wv2
