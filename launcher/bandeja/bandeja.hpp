#pragma once
// The tray in the core: what the icon, its menu and its notifications do.
#include <string>
#include <string_view>

#include "plataforma/bandeja.hpp"

class JanelaWeb;
struct Estado;

// Room for a notification's title and text, in UTF-16 units.
inline constexpr size_t limiteTituloBalao = 63;
inline constexpr size_t limiteTextoBalao = 255;

// `texto` without NUL characters (a notification cannot carry them), with
// invalid UTF-8 replaced, cut to at most `unidades` UTF-16 units without
// splitting a character.
std::string cortarUtf16(std::string_view texto, size_t unidades);

class Bandeja : public Baloes {
public:
    // `icone` may be null: the desktop has no tray, and balloons do nothing.
    Bandeja(IconeBandeja* icone, JanelaWeb& janela, Estado& estado)
        : icone_(icone), janela_(janela), estado_(estado) {}

    // UI thread: puts the icon with its menu in the notification area.
    void criar();
    // UI thread: takes it away at shutdown.
    void remover();
    // Any thread: cuts title and text to size and shows them from the UI thread.
    void balao(const std::string& titulo, const std::string& texto) override;

private:
    IconeBandeja* icone_;
    JanelaWeb& janela_;
    Estado& estado_;
};
