#include "plataforma/qt/bandeja_qt.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "plataforma/qt/desktop_qt.hpp"

namespace qt {

namespace {
// The desktop's tray host registers items with this service.
const char* servicoVigia = "org.kde.StatusNotifierWatcher";
}  // namespace

BandejaQt::BandejaQt() = default;
BandejaQt::~BandejaQt() = default;

void BandejaQt::mostrar(std::string_view png, const std::string& dica, AcoesBandeja acoes) {
    acoes_ = std::move(acoes);
    QPixmap pm;
    if (!png.empty() && pm.loadFromData(reinterpret_cast<const uchar*>(png.data()), uint(png.size()), "PNG")) {
        imagem_ = QIcon(pm);
        // The same picture for the main window and the taskbar.
        QApplication::setWindowIcon(imagem_);
    }
    icone_ = std::make_unique<QSystemTrayIcon>(imagem_);
    icone_->setToolTip(QString::fromStdString(dica));
    montarMenu();
    icone_->setContextMenu(&menu_);
    QObject::connect(icone_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if ((r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) && acoes_.ativar) acoes_.ativar();
    });
    QObject::connect(icone_.get(), &QSystemTrayIcon::messageClicked, this, [this] {
        if (acoes_.balaoClicado) acoes_.balaoClicado();
    });
    icone_->show();

    // A tray host that restarts forgets its items: register again when its
    // service comes back.
    auto* vigia = new QDBusServiceWatcher(QString::fromLatin1(servicoVigia), QDBusConnection::sessionBus(),
                                          QDBusServiceWatcher::WatchForRegistration, this);
    QObject::connect(vigia, &QDBusServiceWatcher::serviceRegistered, this, [this] { voltarAoHost(); });
}

void BandejaQt::montarMenu() {
    auto acao = [this](const char* texto, std::function<void()> AcoesBandeja::*campo) {
        QObject::connect(menu_.addAction(QString::fromUtf8(texto)), &QAction::triggered, this, [this, campo] {
            if (acoes_.*campo) (acoes_.*campo)();
        });
    };
    acao("Abrir o launcher", &AcoesBandeja::abrir);
    acao("Jogar", &AcoesBandeja::jogar);
    menu_.addSeparator();
    acao("Sair", &AcoesBandeja::sair);
}

void BandejaQt::voltarAoHost() {
    if (!icone_ || !icone_->isVisible()) return;
    icone_->hide();
    icone_->show();
}

void BandejaQt::remover() {
    if (icone_) icone_->hide();
}

void BandejaQt::notificar(const std::string& titulo, const std::string& texto) {
    if (!icone_) return;
    icone_->showMessage(QString::fromStdString(titulo), QString::fromStdString(texto), imagem_);
}

std::unique_ptr<IconeBandeja> DesktopQt::criarIconeBandeja() {
    aplicacao();
    return std::make_unique<BandejaQt>();
}

}  // namespace qt
