#include "plataforma/qt/hospedeiro_bandeja.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <string>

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

bool HospedeiroBandeja::xembed() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* d = x11 ? x11->display() : nullptr;
    if (!d) return false;
    std::string nome = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
    Atom selecao = XInternAtom(d, nome.c_str(), True);
    return selecao != None && XGetSelectionOwner(d, selecao) != None;
}

}  // namespace qt
