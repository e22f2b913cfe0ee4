#include "plataforma/win32/teclado_win32.hpp"

#include <windows.h>

#include "plataforma/win32/erro_sistema.hpp"
#include "plataforma/win32/texto.hpp"

namespace win32 {

namespace {

// The hook procedures are plain functions; they reach the watcher's callback
// through these (UI thread only).
Teclado::Evento aoEventoAtual;
HHOOK ganchoTeclado = nullptr, ganchoMouse = nullptr;

LRESULT CALLBACK procTeclado(int codigo, WPARAM msg, LPARAM lp) {
    if (codigo >= 0 && aoEventoAtual) {
        const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp);
        if (auto e = eventoTeclado(UINT(msg), k->vkCode)) aoEventoAtual(e->codigo, e->desceu);
    }
    return CallNextHookEx(nullptr, codigo, msg, lp);
}

LRESULT CALLBACK procMouse(int codigo, WPARAM msg, LPARAM lp) {
    if (codigo >= 0 && aoEventoAtual) {
        const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(lp);
        if (auto e = eventoMouse(UINT(msg), m->mouseData)) aoEventoAtual(e->codigo, e->desceu);
    }
    return CallNextHookEx(nullptr, codigo, msg, lp);
}

// Keys that share their scan code with another key and are told apart by
// the extended-key flag: without it the right Ctrl would be named as the
// left one and the arrows and the editing block as number-pad keys.
bool estendida(int vk) {
    switch (vk) {
        case VK_CANCEL:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_INSERT:
        case VK_DELETE:
        case VK_LWIN:
        case VK_RWIN:
        case VK_APPS:
        case VK_DIVIDE:
        case VK_NUMLOCK:
        case VK_RCONTROL:
        case VK_RMENU:
            return true;
    }
    return false;
}

}  // namespace

std::optional<EventoTecla> eventoTeclado(unsigned mensagem, unsigned long vk) {
    std::string codigo = "VK" + std::to_string(vk);
    switch (mensagem) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            return EventoTecla{codigo, true};
        case WM_KEYUP:
        case WM_SYSKEYUP:
            return EventoTecla{codigo, false};
    }
    return std::nullopt;
}

std::optional<EventoTecla> eventoMouse(unsigned mensagem, unsigned long mouseData) {
    const char* extra = HIWORD(mouseData) == XBUTTON2 ? "MOUSE5" : "MOUSE4";
    switch (mensagem) {
        case WM_MBUTTONDOWN:
            return EventoTecla{"MOUSE3", true};
        case WM_MBUTTONUP:
            return EventoTecla{"MOUSE3", false};
        case WM_XBUTTONDOWN:
            return EventoTecla{extra, true};
        case WM_XBUTTONUP:
            return EventoTecla{extra, false};
    }
    return std::nullopt;
}

std::string nomeTeclaSistema(int vk) {
    if (vk <= 0 || vk > 0xFE) return {};
    UINT scan = MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_VSC);
    if (scan == 0) return {};
    // Bits 16-23 hold the scan code, bit 24 the extended-key flag.
    LONG param = LONG((scan & 0xFF) << 16) | (estendida(vk) ? (1L << 24) : 0);
    wchar_t nome[64];
    int n = GetKeyNameTextW(param, nome, 64);
    if (n <= 0) return {};
    // Full Unicode upper case, as the system's language spells it.
    std::wstring w(nome, size_t(n));
    int m = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, w.c_str(), int(w.size()), nullptr, 0,
                          nullptr, nullptr, 0);
    if (m > 0) {
        std::wstring maiusculo(size_t(m), L'\0');
        LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, w.c_str(), int(w.size()), maiusculo.data(), m,
                      nullptr, nullptr, 0);
        w = std::move(maiusculo);
    }
    return estreito(w);
}

std::optional<std::string> TecladoWin32::nomeSistema(int vk) const {
    std::string nome = nomeTeclaSistema(vk);
    if (nome.empty()) return std::nullopt;
    return nome;
}

TecladoWin32::~TecladoWin32() {
    if (ganchoTeclado) UnhookWindowsHookEx(ganchoTeclado);
    if (ganchoMouse) UnhookWindowsHookEx(ganchoMouse);
    ganchoTeclado = ganchoMouse = nullptr;
    aoEventoAtual = nullptr;
}

Status TecladoWin32::iniciar(Evento aoEvento) {
    aoEventoAtual = std::move(aoEvento);
    HMODULE modulo = nullptr;
    GetModuleHandleExW(0, nullptr, &modulo);
    ganchoMouse = SetWindowsHookExW(WH_MOUSE_LL, procMouse, modulo, 0);
    if (!ganchoMouse) return ultimoErro("SetWindowsHookExW: ");
    ganchoTeclado = SetWindowsHookExW(WH_KEYBOARD_LL, procTeclado, modulo, 0);
    if (!ganchoTeclado) return ultimoErro("SetWindowsHookExW: ");
    return {};
}

}  // namespace win32
