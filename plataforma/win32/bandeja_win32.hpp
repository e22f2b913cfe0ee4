#pragma once
// The notification-area icon: a hidden top-level window of class
// "QuorvintelBandeja" owns it, its menu and its balloons, and adds the icon
// again whenever Explorer broadcasts "TaskbarCreated".
#include <string>

#include "plataforma/bandeja.hpp"

struct HWND__;
using HWND = HWND__*;
struct HICON__;
using HICON = HICON__*;

namespace win32 {

// The callback message of the icon and the menu's command ids.
inline constexpr unsigned msgIconeBandeja = 0x8001;  // WM_APP + 1
enum ComandoBandeja : unsigned { cmdAbrir = 1, cmdJogar = 2, cmdSair = 3 };

// An icon of the PNG's own size, or null.
HICON iconeDePng(std::string_view png);

// Balloon fields are fixed arrays: at most 63 UTF-16 units of title and 255
// of text fit before the terminating zero; a NUL ends the text early.
std::wstring cortadoUtf16(const std::string& texto, size_t maximo);

class BandejaWin32 : public IconeBandeja {
public:
    // `principal` gets the tray icon's image as its own icons.
    explicit BandejaWin32(HWND principal) : principal_(principal) {}

    void mostrar(std::string_view png, const std::string& dica, AcoesBandeja acoes) override;
    void remover() override;
    void notificar(const std::string& titulo, const std::string& texto) override;

    HWND janela() const { return janela_; }
    // Runs a choice of the menu as if the player had picked it (tests, and
    // the menu itself once TrackPopupMenu returns).
    void executar(unsigned comando);

private:
    static long long __stdcall procedimento(HWND, unsigned, unsigned long long, long long);
    long long tratar(unsigned msg, unsigned long long wp, long long lp);
    void adicionarIcone();
    void menu();

    HWND principal_;
    HWND janela_ = nullptr;
    HICON icone_ = nullptr;
    unsigned msgTaskbarCreated_ = 0;
    std::wstring dica_;
    AcoesBandeja acoes_;
};

}  // namespace win32
