#include "plataforma/qt/hospedeiro_bandeja.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>
#include <string>

#include <xcb/xcb.h>

// Last: Xlib defines macros (None, Bool, Status) other headers use as names.
#include <X11/Xlib.h>

namespace qt {

namespace {

const char* servicoVigia = "org.kde.StatusNotifierWatcher";
const char* caminhoVigia = "/StatusNotifierWatcher";

QDBusMessage perguntaHost() {
    QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(servicoVigia),
                                                    QString::fromLatin1(caminhoVigia),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m << QString::fromLatin1(servicoVigia) << QStringLiteral("IsStatusNotifierHostRegistered");
    return m;
}

bool respostaDizQueSim(const QDBusMessage& r) {
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return false;
    return r.arguments().first().value<QDBusVariant>().variant().toBool();
}

}  // namespace

HospedeiroBandeja::HospedeiroBandeja(std::function<void()> aoMudar) : aoMudar_(std::move(aoMudar)) {
    auto bus = QDBusConnection::sessionBus();
    // Asked once right away and without a reply loop: start-up must know now
    // whether hiding the window leaves a way back.
    sni_ = respostaDizQueSim(bus.call(perguntaHost(), QDBus::Block, 1000));

    auto* vigia = new QDBusServiceWatcher(QString::fromLatin1(servicoVigia), bus,
                                          QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(vigia, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { consultar(); });
    for (const char* sinal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(QString(), QString::fromLatin1(caminhoVigia), QString::fromLatin1(servicoVigia),
                    QString::fromLatin1(sinal), this, SLOT(hostRegistrado()));
    vigiarXembed();
}

HospedeiroBandeja::~HospedeiroBandeja() {
    if (atomManager_ != 0 && qApp) qApp->removeNativeEventFilter(this);
}

void HospedeiroBandeja::hostRegistrado() { consultar(); }

void HospedeiroBandeja::consultar() {
    auto* w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(perguntaHost(), 2000), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* c) {
        c->deleteLater();
        sni_ = respostaDizQueSim(c->reply());
        if (aoMudar_) aoMudar_();
    });
}

namespace {

Display* displayX() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

}  // namespace

bool HospedeiroBandeja::xembed() const {
    Display* d = displayX();
    return d && atomBandeja_ != 0 && XGetSelectionOwner(d, atomBandeja_) != None;
}

// A new owner of a manager selection tells every client with a "MANAGER"
// message to the root window, sent with the structure-notify mask. Adding
// that mask keeps whatever Qt itself asked of the root window.
void HospedeiroBandeja::vigiarXembed() {
    Display* d = displayX();
    if (!d) return;
    std::string selecao = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
    atomBandeja_ = XInternAtom(d, selecao.c_str(), False);
    Window raiz = DefaultRootWindow(d);
    XWindowAttributes atributos{};
    if (!XGetWindowAttributes(d, raiz, &atributos)) return;
    XSelectInput(d, raiz, atributos.your_event_mask | StructureNotifyMask);
    atomManager_ = XInternAtom(d, "MANAGER", False);
    XFlush(d);
    qApp->installNativeEventFilter(this);
}

bool HospedeiroBandeja::nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr*) {
    if (tipo != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(mensagem);
    if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* m = static_cast<const xcb_client_message_event_t*>(mensagem);
    if (m->format == 32 && m->type == atomManager_ && m->data.data32[1] == atomBandeja_) {
        // After Qt's own handling of the message, which tells its tray code.
        QTimer::singleShot(0, this, [this] {
            if (aoMudar_) aoMudar_();
        });
    }
    return false;
}

}  // namespace qt
