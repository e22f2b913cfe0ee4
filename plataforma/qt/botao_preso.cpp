#include "plataforma/qt/botao_preso.hpp"

#include <QGuiApplication>

// Last: Xlib defines macros (None, Bool, Status) other headers use as names.
#include <X11/Xlib.h>

namespace qt {

bool botaoEsquerdoPreso() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* d = x11 ? x11->display() : nullptr;
    if (!d) return QGuiApplication::mouseButtons() & Qt::LeftButton;
    Window raiz = 0, filho = 0;
    int rx = 0, ry = 0, x = 0, y = 0;
    unsigned int mascara = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &raiz, &filho, &rx, &ry, &x, &y, &mascara)) return false;
    return mascara & Button1Mask;
}

}  // namespace qt
