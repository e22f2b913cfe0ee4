#pragma once
// The main window's frame operations (UI thread only).
class Janela {
public:
    virtual ~Janela() = default;
    // Lets the window manager move the window while the left button is held.
    virtual void arrastar() = 0;
    // Asks the window to close; the UI loop ends and the launcher quits.
    virtual void fechar() = 0;
    // Hides the window and its taskbar entry.
    virtual void esconder() = 0;
    // Shows, raises and focuses the window.
    virtual void mostrar() = 0;
};
