/*
 * Sends notifications as asynchronous Notify calls on the session bus and keeps the ids the server
 * returns in `nossas_`. The ActionInvoked and NotificationClosed signals are matched from any
 * sender, so only ids in that set can trigger `aoClicar`. A GetCapabilities reply decides whether
 * the body is HTML-escaped. The picture is converted to RGBA8888 once, so it can be packed as the
 * "image-data" hint.
 */
#include "plataforma/qt/notificacoes_dbus.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace qt {

namespace {

const char* servico = "org.freedesktop.Notifications";
const char* caminho = "/org/freedesktop/Notifications";
const char* interface = "org.freedesktop.Notifications";

// The "image-data" hint: width, height, row stride, alpha, bits per
// sample, channels and the RGBA bytes.
struct ImagemDbus {
    QImage rgba;
};

QDBusArgument& operator<<(QDBusArgument& a, const ImagemDbus& i) {
    a.beginStructure();
    // Alpha is true, with 8 bits per sample and 4 channels, matching the RGBA8888 conversion; a
    // 48×48 image gives a stride of 192 and 9216 bytes.
    a << i.rgba.width() << i.rgba.height() << int(i.rgba.bytesPerLine()) << true << 8 << 4
      << QByteArray(reinterpret_cast<const char*>(i.rgba.constBits()), int(i.rgba.sizeInBytes()));
    a.endStructure();
    return a;
}

// Registration needs a reader too, but only sending is done, so it reads nothing.
const QDBusArgument& operator>>(const QDBusArgument& a, ImagemDbus&) { return a; }

QDBusMessage chamada(const char* metodo) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(servico), QString::fromLatin1(caminho),
                                          QString::fromLatin1(interface), QString::fromLatin1(metodo));
}

}  // namespace

}  // namespace qt

Q_DECLARE_METATYPE(qt::ImagemDbus)

namespace qt {

NotificacoesDbus::NotificacoesDbus(QImage imagem, std::function<void()> aoClicar)
    : imagem_(imagem.isNull() ? QImage() : imagem.convertToFormat(QImage::Format_RGBA8888)),
      aoClicar_(std::move(aoClicar)) {
    qDBusRegisterMetaType<ImagemDbus>();
    auto bus = QDBusConnection::sessionBus();
    // Signals are matched by path and interface: the sender is the server's
    // unique name, whichever daemon owns the service now.
    bus.connect(QString(), QString::fromLatin1(caminho), QString::fromLatin1(interface),
                QStringLiteral("ActionInvoked"), this, SLOT(acaoInvocada(uint, QString)));
    bus.connect(QString(), QString::fromLatin1(caminho), QString::fromLatin1(interface),
                QStringLiteral("NotificationClosed"), this, SLOT(fechada(uint, uint)));
    lerCapacidades();
}

void NotificacoesDbus::lerCapacidades() {
    auto* w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(chamada("GetCapabilities")), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* c) {
        QDBusPendingReply<QStringList> r = *c;
        // A failed or late reply leaves `marcacao_` true, so the body is still escaped.
        if (r.isValid()) marcacao_ = r.value().contains(QStringLiteral("body-markup"));
        c->deleteLater();
    });
}

void NotificacoesDbus::enviar(const QString& titulo, const QString& texto) {
    QVariantMap dicas;
    dicas.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(entradaDesktop));
    if (!imagem_.isNull()) dicas.insert(QStringLiteral("image-data"), QVariant::fromValue(ImagemDbus{imagem_}));

    QDBusMessage m = chamada("Notify");
    // Replaces-id 0 asks for a new notification, and the expiry of -1 lets the server choose.
    // Actions go in key/label pairs.
    m << QStringLiteral("Quorvintel") << uint(0) << QString() << titulo
      << (marcacao_ ? texto.toHtmlEscaped() : texto)
      << QStringList{QStringLiteral("default"), QStringLiteral("Abrir o launcher")} << dicas << int(-1);
    auto* w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* c) {
        QDBusPendingReply<uint> r = *c;
        // An id is known only once this reply arrives; a click before then is ignored.
        if (r.isValid()) nossas_.insert(r.value());
        c->deleteLater();
    });
}

void NotificacoesDbus::acaoInvocada(uint id, const QString& acao) {
    // Other applications' notifications and other actions raise the same signal, so both are
    // filtered out.
    if (acao != QStringLiteral("default") || !nossas_.count(id)) return;
    if (aoClicar_) aoClicar_();
}

// Any close reason ends the id's tracking.
void NotificacoesDbus::fechada(uint id, uint) { nossas_.erase(id); }

}  // namespace qt
