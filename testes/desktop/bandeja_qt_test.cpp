// The Qt tray and notifications against real D-Bus peers on a private
// session bus: python3-dbusmock's notification daemon and a tray host of
// our own (a StatusNotifierWatcher) that starts before the launcher's tray,
// after it, or never; and an XEmbed tray of our own on an X server of the
// test's own. Qt chooses its kind of tray icon once per process, so every
// test runs in a process of its own (CTest runs each test alone).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <memory>

#include "comum/ui_embutida.hpp"
#include "plataforma/qt/bandeja_qt.hpp"

// Last: Xlib defines macros (None, Bool, Status) other headers use as names.
#include <X11/Xlib.h>

namespace {

const char* pythonSistema = "/usr/bin/python3";

// Waits, running the UI loop, until `feito` is true or `segundos` pass.
template <class F>
bool esperar(F feito, int segundos = 15) {
    QElapsedTimer t;
    t.start();
    while (!feito()) {
        if (t.elapsed() > segundos * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

class BandejaQtTeste : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run through ./test)";
        ASSERT_TRUE(pasta.isValid());
        // A bus of this test's own, before anything in Qt opens the session bus.
        barramento.setProgram(QStringLiteral("dbus-daemon"));
        barramento.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=1")});
        barramento.start();
        ASSERT_TRUE(barramento.waitForReadyRead(10000));
        ::setenv("DBUS_SESSION_BUS_ADDRESS", barramento.readLine().trimmed().constData(), 1);
        if (!qApp) {
            static int argc = 1;
            static char nome[] = "testes_bandeja_qt";
            static char* argv[] = {nome, nullptr};
            new QApplication(argc, argv);
        }
        bandejaQt = std::make_unique<qt::BandejaQt>();
        iniciarMock(daemon, {QStringLiteral("notification_daemon")}, logNotificacoes());
        ASSERT_TRUE(esperar([] { return noBarramento("org.freedesktop.Notifications"); }));
    }

    void TearDown() override {
        bandejaQt.reset();
        for (QProcess* p : {&host, &daemon, &barramento}) {
            p->terminate();
            p->waitForFinished(5000);
        }
    }

    static bool noBarramento(const char* nome) {
        auto* i = QDBusConnection::sessionBus().interface();
        return i && i->isServiceRegistered(QString::fromLatin1(nome)).value();
    }

    void iniciarMock(QProcess& p, QStringList template_, const QString& log) {
        p.setProgram(QString::fromLatin1(pythonSistema));
        p.setArguments(QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template")} +
                       template_ + QStringList{QStringLiteral("-l"), log});
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    void iniciarHost() {
        iniciarMock(host, {QStringLiteral(BANDEJA_SNI)}, logHost());
        ASSERT_TRUE(esperar([] { return noBarramento("org.kde.StatusNotifierWatcher"); }));
    }

    QString logNotificacoes() const { return pasta.filePath(QStringLiteral("notificacoes.log")); }
    QString logHost() const { return pasta.filePath(QStringLiteral("host.log")); }

    static QString ler(const QString& caminho) {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void mostrarBandeja() {
        auto png = arquivoUI("icone.png");
        ASSERT_TRUE(png);
        AcoesBandeja a;
        a.balaoClicado = [this] { ++cliques; };
        bandeja().mostrar(*png, "Quorvintel", a);
    }

    // Makes the notification daemon say that the player clicked `acao` on notification `id`.
    static void clicarNotificacao(uint id, const QString& acao) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        m << QStringLiteral("org.freedesktop.Notifications") << QStringLiteral("ActionInvoked")
          << QStringLiteral("us") << QVariantList{QVariant::fromValue(id), acao};
        QDBusMessage r = QDBusConnection::sessionBus().call(m);
        ASSERT_NE(r.type(), QDBusMessage::ErrorMessage) << r.errorMessage().toStdString();
    }

    QTemporaryDir pasta;
    QProcess barramento, daemon, host;
    std::unique_ptr<qt::BandejaQt> bandejaQt;
    qt::BandejaQt& bandeja() { return *bandejaQt; }
    int cliques = 0;
};

TEST_F(BandejaQtTeste, SemBandejaANotificacaoChegaComNomeIconeEAcaoQueAbreAJanela) {
    mostrarBandeja();
    EXPECT_FALSE(bandeja().presente());

    bandeja().notificar("AVISO NOVO", "Chefe mundial às 20h <b>hoje</b> & amanhã");
    ASSERT_TRUE(esperar([&] { return ler(logNotificacoes()).contains(QStringLiteral(" Notify ")); }));
    const QString log = ler(logNotificacoes());
    EXPECT_TRUE(log.contains(QStringLiteral("Notify \"Quorvintel\" 0 \"\" \"AVISO NOVO\""))) << log.toStdString();
    // The daemon reads markup: a service text must not become markup.
    EXPECT_TRUE(log.contains(QStringLiteral("Chefe mundial às 20h &lt;b&gt;hoje&lt;/b&gt; &amp; amanhã")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[\"default\", \"Abrir o launcher\"]"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"desktop-entry\": \"quorvintel-launcher\""))) << log.toStdString();
    const QImage icone = QImage::fromData(QByteArray::fromStdString(std::string(*arquivoUI("icone.png"))));
    const QString cabecalho = QStringLiteral("\"image-data\": dbus.Struct((dbus.Int32(%1), dbus.Int32(%2), "
                                             "dbus.Int32(%3), dbus.Boolean(True), dbus.Int32(8), dbus.Int32(4), "
                                             "dbus.Array([")
                                  .arg(icone.width()).arg(icone.height()).arg(icone.width() * 4);
    EXPECT_TRUE(log.contains(cabecalho)) << cabecalho.toStdString() << "\n" << log.left(600).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("dbus.Byte(")), icone.width() * icone.height() * 4);

    // The daemon numbers notifications from 1: ours is 1.
    clicarNotificacao(99, QStringLiteral("default"));   // someone else's
    clicarNotificacao(1, QStringLiteral("outra"));      // not the default action
    clicarNotificacao(1, QStringLiteral("default"));
    ASSERT_TRUE(esperar([&] { return cliques > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(cliques, 1);
}

TEST_F(BandejaQtTeste, HostQueJaExisteRecebeOIcone) {
    iniciarHost();
    mostrarBandeja();
    EXPECT_TRUE(bandeja().presente());
    EXPECT_TRUE(esperar([&] { return ler(logHost()).contains(QStringLiteral("RegisterStatusNotifierItem")); }))
        << ler(logHost()).toStdString();
    // Notifications still go to the daemon, not through the tray.
    bandeja().notificar("T", "x");
    EXPECT_TRUE(esperar([&] { return ler(logNotificacoes()).contains(QStringLiteral(" Notify ")); }));
}

TEST_F(BandejaQtTeste, HostQueChegaDepoisRecebeOIcone) {
    mostrarBandeja();
    EXPECT_FALSE(bandeja().presente());
    iniciarHost();
    EXPECT_TRUE(esperar([&] { return bandeja().presente(); }));
    EXPECT_TRUE(esperar([&] { return ler(logHost()).contains(QStringLiteral("RegisterStatusNotifierItem")); }))
        << ler(logHost()).toStdString();

    // The host goes away: hiding would leave no way back again.
    host.terminate();
    host.waitForFinished(5000);
    EXPECT_TRUE(esperar([&] { return !bandeja().presente(); }));
}

// An XEmbed tray as a panel runs one: it owns the screen's system tray
// selection through a window of its own, announces itself with a "MANAGER"
// message to the root window, and receives the icons' dock requests.
class BandejaXembed {
public:
    BandejaXembed() : d_(XOpenDisplay(nullptr)) {}
    ~BandejaXembed() { fechar(); }

    bool tomarSelecao() {
        if (!d_) return false;
        Window raiz = DefaultRootWindow(d_);
        janela_ = XCreateSimpleWindow(d_, raiz, 0, 0, 1, 1, 0, 0, 0);
        Atom selecao = XInternAtom(d_, "_NET_SYSTEM_TRAY_S0", False);
        opcode_ = XInternAtom(d_, "_NET_SYSTEM_TRAY_OPCODE", False);
        XSetSelectionOwner(d_, selecao, janela_, CurrentTime);
        if (XGetSelectionOwner(d_, selecao) != janela_) return false;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = raiz;
        e.xclient.message_type = XInternAtom(d_, "MANAGER", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = long(selecao);
        e.xclient.data.l[2] = long(janela_);
        XSendEvent(d_, raiz, False, StructureNotifyMask, &e);
        XFlush(d_);
        return true;
    }

    // Windows that asked to be docked so far (SYSTEM_TRAY_REQUEST_DOCK).
    int pedidosDeEncaixe() {
        while (d_ && XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type == ClientMessage && e.xclient.message_type == opcode_ && e.xclient.data.l[1] == 0) ++pedidos_;
        }
        return pedidos_;
    }

    // The panel quits: its window, and with it the selection, goes.
    void fechar() {
        if (d_) XCloseDisplay(d_);
        d_ = nullptr;
    }

private:
    Display* d_;
    Window janela_ = 0;
    Atom opcode_ = 0;
    int pedidos_ = 0;
};

// On an X server of its own, so that the tray it starts is seen by no other
// test's window.
class BandejaXembedTeste : public BandejaQtTeste {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run through ./test)";
        servidorX.setProgram(QStringLiteral("Xvfb"));
        servidorX.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("640x480x24")});
        servidorX.start();
        ASSERT_TRUE(servidorX.waitForReadyRead(15000));
        ::setenv("DISPLAY", (":" + servidorX.readLine().trimmed()).constData(), 1);
        BandejaQtTeste::SetUp();
    }

    void TearDown() override {
        BandejaQtTeste::TearDown();
        servidorX.terminate();
        servidorX.waitForFinished(5000);
    }

    QProcess servidorX;
};

TEST_F(BandejaXembedTeste, BandejaQueJaExisteRecebeOIcone) {
    BandejaXembed painel;
    ASSERT_TRUE(painel.tomarSelecao());
    mostrarBandeja();
    EXPECT_TRUE(bandeja().presente());
    EXPECT_TRUE(esperar([&] { return painel.pedidosDeEncaixe() > 0; }));
}

TEST_F(BandejaXembedTeste, BandejaQueChegaDepoisRecebeOIconeEQueSaiDeixaDeContar) {
    mostrarBandeja();
    EXPECT_FALSE(bandeja().presente());
    BandejaXembed painel;
    ASSERT_TRUE(painel.tomarSelecao());
    EXPECT_TRUE(esperar([&] { return bandeja().presente(); }));
    EXPECT_TRUE(esperar([&] { return painel.pedidosDeEncaixe() > 0; }));

    // The panel quits: hiding would leave no way back again.
    painel.fechar();
    EXPECT_TRUE(esperar([&] { return !bandeja().presente(); }));
}

}  // namespace
