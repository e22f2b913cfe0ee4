#include "plataforma/qt/instancia_unica.hpp"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <memory>

#include "plataforma/instancia.hpp"
#include "plataforma/qt/desktop_qt.hpp"
#include "plataforma/qt/janela_qt.hpp"

namespace qt {

namespace {

// Remembers whether this process ended up holding the marker.
class Lembra : public Instancia {
public:
    explicit Lembra(Instancia& real) : real_(real) {}
    Marcador tomarMarcador() override { return ultimo = real_.tomarMarcador(); }
    void chamarPrimeira() override { real_.chamarPrimeira(); }
    void dormir(std::chrono::milliseconds t) override { real_.dormir(t); }
    Marcador ultimo = Marcador::indisponivel;

private:
    Instancia& real_;
};

// Later starts ask, through a local socket beside the marker, to see this
// launcher's window. The window is shown as it is; the launcher's own hidden
// flag stays as it was.
void escutarChamadas(DesktopQt& desktop, const std::filesystem::path& pasta) {
    QApplication& app = desktop.aplicacao();
    auto* servidor = new QLocalServer(&app);
    QString nome = QString::fromStdString((pasta / arquivoChamada).string());
    // We hold the marker, so a socket file left there belongs to a launcher that is gone.
    QLocalServer::removeServer(nome);
    servidor->setSocketOptions(QLocalServer::UserAccessOption);
    if (!servidor->listen(nome)) return;
    QObject::connect(servidor, &QLocalServer::newConnection, servidor, [servidor, &desktop] {
        while (QLocalSocket* s = servidor->nextPendingConnection()) {
            auto recebido = std::make_shared<QByteArray>();
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, s, [s, recebido, &desktop] {
                recebido->append(s->readAll());
                if (recebido->size() > 64) return s->abort();
                if (*recebido != QByteArray(pedidoMostrar)) return;
                if (JanelaQt* j = desktop.janela()) j->mostrar();
                s->disconnectFromServer();
            });
        }
    });
}

}  // namespace

bool unicaInstancia(DesktopQt& desktop, bool atualizado) {
    auto pasta = pastaInstancia(QDir::tempPath().toStdString());
    auto real = instanciaDoSistema(pasta);
    Lembra inst(*real);
    if (!::unicaInstancia(atualizado, inst)) return false;
    if (inst.ultimo == Marcador::tomado) escutarChamadas(desktop, pasta);
    return true;
}

}  // namespace qt
