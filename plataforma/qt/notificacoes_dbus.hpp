#pragma once
// Desktop notifications sent straight to the session's notification service
// (org.freedesktop.Notifications), so they work whether or not a tray host
// exists. Each carries the launcher's name and picture and a "default"
// action: a click on it runs `aoClicar`.
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <set>

namespace qt {

class NotificacoesDbus : public QObject {
    Q_OBJECT
public:
    // The desktop file the installed package provides; servers use it to
    // group and style the launcher's notifications.
    static constexpr const char* entradaDesktop = "quorvintel-launcher";

    NotificacoesDbus(QImage imagem, std::function<void()> aoClicar);

    // Sends one notification; never blocks the UI thread. Service texts are
    // shown as plain text even where the server reads markup.
    void enviar(const QString& titulo, const QString& texto);

private slots:
    void acaoInvocada(uint id, const QString& acao);
    void fechada(uint id, uint motivo);

private:
    void lerCapacidades();

    QImage imagem_;
    std::function<void()> aoClicar_;
    std::set<uint> nossas_;    // ids the server gave our notifications, still open
    bool marcacao_ = true;     // the server reads markup in the body (assumed until it says)
};

}  // namespace qt
