#include "plataforma/qt/teclas_x11.hpp"

#include <X11/keysym.h>

#include <map>

namespace qt {

std::optional<int> vkDeKeysym(unsigned long k) {
    if (k >= XK_a && k <= XK_z) return int('A' + (k - XK_a));
    if (k >= XK_A && k <= XK_Z) return int('A' + (k - XK_A));
    if (k >= XK_0 && k <= XK_9) return int('0' + (k - XK_0));
    if (k >= XK_F1 && k <= XK_F24) return int(112 + (k - XK_F1));
    if (k >= XK_KP_0 && k <= XK_KP_9) return int(96 + (k - XK_KP_0));
    static const std::map<unsigned long, int> tabela = {
        {XK_BackSpace, 8}, {XK_Tab, 9}, {XK_ISO_Left_Tab, 9}, {XK_Clear, 12}, {XK_Return, 13},
        {XK_Pause, 19}, {XK_Caps_Lock, 20}, {XK_Escape, 27}, {XK_space, 32},
        {XK_Prior, 33}, {XK_Next, 34}, {XK_End, 35}, {XK_Home, 36},
        {XK_Left, 37}, {XK_Up, 38}, {XK_Right, 39}, {XK_Down, 40},
        {XK_Print, 44}, {XK_Insert, 45}, {XK_Delete, 46},
        {XK_Super_L, 91}, {XK_Super_R, 92}, {XK_Menu, 93},
        {XK_KP_Multiply, 106}, {XK_KP_Add, 107}, {XK_KP_Separator, 108}, {XK_KP_Subtract, 109},
        {XK_KP_Decimal, 110}, {XK_KP_Divide, 111}, {XK_KP_Enter, 13},
        {XK_Num_Lock, 144}, {XK_Scroll_Lock, 145},
        {XK_Shift_L, 160}, {XK_Shift_R, 161}, {XK_Control_L, 162}, {XK_Control_R, 163},
        {XK_Alt_L, 164}, {XK_Alt_R, 165}, {XK_Meta_L, 164}, {XK_Meta_R, 165}, {XK_ISO_Level3_Shift, 165},
        {XK_semicolon, 186}, {XK_ccedilla, 186}, {XK_Ccedilla, 186}, {XK_equal, 187}, {XK_comma, 188},
        {XK_minus, 189}, {XK_period, 190}, {XK_slash, 191}, {XK_grave, 192},
        {XK_bracketleft, 219}, {XK_backslash, 220}, {XK_bracketright, 221}, {XK_apostrophe, 222},
        {XK_less, 226},
    };
    auto it = tabela.find(k);
    if (it == tabela.end()) return std::nullopt;
    return it->second;
}

std::optional<int> vkDePosicao(unsigned keycode) {
    if (keycode >= 10 && keycode <= 18) return int('1' + (keycode - 10));
    static const std::map<unsigned, int> tabela = {
        {19, '0'}, {20, 189}, {21, 187},         // 0, minus, equal
        {34, 219}, {35, 221},                    // the two keys right of P
        {47, 186}, {48, 222}, {49, 192},         // right of L, right of that, left of 1
        {51, 220},                               // backslash (or the key left of Enter)
        {59, 188}, {60, 190}, {61, 191},         // comma, period, slash
        {94, 226},                               // the extra key left of Z
        {97, 193},                               // the extra key right of the slash (ABNT2)
    };
    auto it = tabela.find(keycode);
    if (it == tabela.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> codigoDeBotao(unsigned botao) {
    switch (botao) {
        case 2: return "MOUSE3";
        case 8: return "MOUSE4";
        case 9: return "MOUSE5";
        default: return std::nullopt;
    }
}

}  // namespace qt
