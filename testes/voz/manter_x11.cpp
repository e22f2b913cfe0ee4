// An X server resets when its last client leaves, and connections made while
// it resets fail. Between two tests the watcher's connection may be the only
// one, so the test program holds one of its own for its whole run.
#include <X11/Xlib.h>

void manterServidorX() {
    static Display* conexao = XOpenDisplay(nullptr);
    (void)conexao;
}
