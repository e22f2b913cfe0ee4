#include "plataforma/qt/teclado_x11.hpp"

#include <QSocketNotifier>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
// Xlib defines Status as a macro; past here the name is the launcher's type.
#undef Status

#include <optional>
#include <string>

#include "plataforma/qt/teclas_x11.hpp"

namespace qt {

namespace {

const char* textoSemX11 =
    "Apertar para falar precisa de acesso ao X11, e esta sessão não dá: use a voz aberta.";

bool ehNumerico(unsigned long k) { return k >= XK_KP_Space && k <= XK_KP_Equal; }

// Windows tells keypad keys apart whatever the Num Lock state; so does this:
// a keypad key is named by its digit (level 1) when it has one.
std::optional<int> vkDeTecla(Display* x, unsigned keycode) {
    if (auto vk = vkDePosicao(keycode)) return vk;
    KeySym k = XkbKeycodeToKeysym(x, KeyCode(keycode), 0, 0);
    if (ehNumerico(k)) {
        KeySym numero = XkbKeycodeToKeysym(x, KeyCode(keycode), 0, 1);
        if (auto vk = vkDeKeysym(numero)) return vk;
    }
    return vkDeKeysym(k);
}

}  // namespace

TecladoX11::TecladoX11() = default;

TecladoX11::~TecladoX11() {
    aviso_.reset();
    if (x_) XCloseDisplay(x_);
}

Status TecladoX11::iniciar(Evento aoEvento) {
    x_ = XOpenDisplay(nullptr);
    if (!x_) return errSimples(textoSemX11);
    int evento = 0, erro = 0, maior = 2, menor = 2;
    // Raw events reach clients that do not grab the device only from
    // XInput 2.1 on; asking for them on an older server would be an X error.
    if (!XQueryExtension(x_, "XInputExtension", &opcodeXi_, &evento, &erro) ||
        XIQueryVersion(x_, &maior, &menor) != Success || maior < 2 || (maior == 2 && menor < 1)) {
        XCloseDisplay(x_);
        x_ = nullptr;
        return errSimples(textoSemX11);
    }

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    // Master devices only: each physical press then arrives once, not once
    // per slave device and again for its master.
    XIEventMask mascara{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(x_, DefaultRootWindow(x_), &mascara, 1);
    XFlush(x_);

    evento_ = std::move(aoEvento);
    aviso_ = std::make_unique<QSocketNotifier>(ConnectionNumber(x_), QSocketNotifier::Read);
    QObject::connect(aviso_.get(), &QSocketNotifier::activated, [this] { ler(); });
    ler();
    return {};
}

void TecladoX11::ler() {
    // XPending reads the socket; events Xlib queued during other calls (a
    // keymap fetch) are taken here too, since the loop asks again each time.
    while (XPending(x_) > 0) {
        XEvent e;
        XNextEvent(x_, &e);
        if (e.type == MappingNotify) {
            XRefreshKeyboardMapping(&e.xmapping);
            continue;
        }
        XGenericEventCookie* c = &e.xcookie;
        if (c->type != GenericEvent || c->extension != opcodeXi_ || !XGetEventData(x_, c)) continue;
        const auto* raw = static_cast<const XIRawEvent*>(c->data);
        std::optional<std::string> codigo;
        bool desceu = c->evtype == XI_RawKeyPress || c->evtype == XI_RawButtonPress;
        if (c->evtype == XI_RawKeyPress || c->evtype == XI_RawKeyRelease) {
            if (auto vk = vkDeTecla(x_, unsigned(raw->detail))) codigo = "VK" + std::to_string(*vk);
        } else if (c->evtype == XI_RawButtonPress || c->evtype == XI_RawButtonRelease) {
            codigo = codigoDeBotao(unsigned(raw->detail));
        }
        XFreeEventData(x_, c);
        if (codigo) evento_(*codigo, desceu);
    }
}

}  // namespace qt
