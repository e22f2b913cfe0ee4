#pragma once
// Hiding the main window in the tray and bringing it back. Both run on the
// UI thread; the flag and the wake-up queue they touch are read elsewhere.
struct Estado;
class Janela;

// Hides the window and its taskbar entry; the notice watcher slows down.
void esconderJanela(Estado& estado, Janela& janela);

// Shows, raises and focuses the window, and wakes the notice watcher, also
// when the window was already on screen.
void mostrarJanela(Estado& estado, Janela& janela);
