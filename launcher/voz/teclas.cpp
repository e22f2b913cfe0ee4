/*
 * Turns key codes into display names. Mouse codes get a space before their number. A code that
 * parses as a whole decimal number, with or without "VK", is named by the system when it can, else
 * by `nomeVirtual`, else as "TECLA n". Anything else comes back unchanged.
 */
#include "voz/teclas.hpp"

#include <charconv>
#include <map>

#include "plataforma/teclado.hpp"

namespace {

// Names for the keys that have no printable face of their own. Letters,
// digits and function keys are derived in `nomeVirtual`.
const std::map<int, const char*>& tabelaNomes() {
    static const std::map<int, const char*> t = {
        {8, "BACKSPACE"}, {9, "TAB"}, {12, "CLEAR"}, {13, "ENTER"},
        {16, "SHIFT"}, {17, "CTRL"}, {18, "ALT"}, {19, "PAUSE"}, {20, "CAPS LOCK"},
        {27, "ESC"}, {32, "ESPAÇO"},
        {33, "PAGE UP"}, {34, "PAGE DOWN"}, {35, "END"}, {36, "HOME"},
        {37, "SETA ESQUERDA"}, {38, "SETA PARA CIMA"}, {39, "SETA DIREITA"}, {40, "SETA PARA BAIXO"},
        {44, "PRINT SCREEN"}, {45, "INSERT"}, {46, "DELETE"},
        {91, "WINDOWS ESQUERDO"}, {92, "WINDOWS DIREITO"}, {93, "MENU"},
        {106, "NUM *"}, {107, "NUM +"}, {108, "NUM ,"}, {109, "NUM -"}, {110, "NUM DEL"}, {111, "NUM /"},
        {144, "NUM LOCK"}, {145, "SCROLL LOCK"},
        {160, "SHIFT ESQUERDO"}, {161, "SHIFT DIREITO"},
        {162, "CTRL ESQUERDO"}, {163, "CTRL DIREITO"},
        {164, "ALT ESQUERDO"}, {165, "ALT DIREITO"},
        {186, "Ç"}, {187, "="}, {188, ","}, {189, "-"}, {190, "."}, {191, ";"},
        {192, "'"}, {193, "/"}, {194, "NUM ."},
        {219, "´"}, {220, "]"}, {221, "["}, {222, "~"}, {226, "\\"},
    };
    return t;
}

}  // namespace

std::optional<std::string> nomeVirtual(int vk) {
    // Digits and capital letters are their own ASCII codes, so 65 gives "A".
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, char(vk));
    // Numeric keypad digits: 101 gives "NUM 5".
    if (vk >= 96 && vk <= 105) return "NUM " + std::to_string(vk - 96);
    // Function keys count from F1: 116 gives "F5" and 135 gives "F24".
    if (vk >= 112 && vk <= 135) return "F" + std::to_string(vk - 111);
    auto it = tabelaNomes().find(vk);
    if (it == tabelaNomes().end()) return std::nullopt;
    return it->second;
}

std::string nomeTecla(const std::string& codigo, const Teclado* sistema) {
    if (codigo == "MOUSE3" || codigo == "MOUSE4" || codigo == "MOUSE5")
        return "MOUSE " + codigo.substr(5);
    std::string_view resto = codigo;
    if (resto.starts_with("VK")) resto.remove_prefix(2);
    int vk = 0;
    auto [fim, ec] = std::from_chars(resto.data(), resto.data() + resto.size(), vk);
    // An empty number ("VK") and trailing text ("VK27x") both leave the code exactly as given.
    if (resto.empty() || ec != std::errc() || fim != resto.data() + resto.size()) return codigo;
    // A name from the system, when it gives one, takes precedence over the table.
    if (sistema)
        if (auto nome = sistema->nomeSistema(vk)) return *nome;
    if (auto nome = nomeVirtual(vk)) return *nome;
    return "TECLA " + std::to_string(vk);
}
