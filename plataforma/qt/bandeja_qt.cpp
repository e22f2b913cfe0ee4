#include "plataforma/qt/bandeja_qt.hpp"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include "plataforma/qt/desktop_qt.hpp"
#include "plataforma/qt/hospedeiro_bandeja.hpp"
#include "plataforma/qt/janela_qt.hpp"
#include "plataforma/qt/notificacoes_dbus.hpp"

namespace qt {

BandejaQt::BandejaQt() = default;
BandejaQt::~BandejaQt() = default;

void BandejaQt::mostrar(std::string_view png, const std::string& dica, AcoesBandeja acoes) {
    acoes_ = std::move(acoes);
    dica_ = QString::fromStdString(dica);
    QPixmap pm;
    if (!png.empty() && pm.loadFromData(reinterpret_cast<const uchar*>(png.data()), uint(png.size()), "PNG")) {
        imagem_ = QIcon(pm);
        // The same picture for the main window and the taskbar.
        QApplication::setWindowIcon(imagem_);
    }
    montarMenu();
    notificacoes_ = std::make_unique<NotificacoesDbus>(pm.toImage(), [this] {
        if (acoes_.balaoClicado) acoes_.balaoClicado();
    });
    hospedeiro_ = std::make_unique<HospedeiroBandeja>([this] { hostMudou(); });
    criarSeHouverBandeja();
}

// Qt picks the kind of tray icon once, when the first one is made, and
// without a tray it would pick XEmbed for good: so no icon is made before
// there is a tray to put it in.
void BandejaQt::criarSeHouverBandeja() {
    if (hospedeiro_->sni()) {
        criarIcone();
    } else if (hospedeiro_->xembed()) {
        xembed_ = true;
        criarIcone();
    }
}

void BandejaQt::criarIcone() {
    icone_ = std::make_unique<QSystemTrayIcon>(imagem_);
    icone_->setToolTip(dica_);
    icone_->setContextMenu(&menu_);
    QObject::connect(icone_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if ((r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) && acoes_.ativar) acoes_.ativar();
    });
    icone_->show();
}

// A tray that appears late gets the icon now; a StatusNotifier host that
// restarted forgot its items, so the icon registers again. (Qt docks an
// XEmbed icon again by itself when that tray restarts.)
void BandejaQt::hostMudou() {
    if (removido_) return;
    if (!icone_) {
        criarSeHouverBandeja();
        return;
    }
    if (xembed_ || !hospedeiro_->sni()) return;
    icone_->hide();
    icone_->show();
}

// The kind of tray the icon was made for must still be there.
bool BandejaQt::presente() const {
    return icone_ && !removido_ && (xembed_ ? hospedeiro_->xembed() : hospedeiro_->sni());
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

void BandejaQt::remover() {
    removido_ = true;
    if (icone_) icone_->hide();
}

void BandejaQt::notificar(const std::string& titulo, const std::string& texto) {
    if (notificacoes_) notificacoes_->enviar(QString::fromStdString(titulo), QString::fromStdString(texto));
}

std::unique_ptr<IconeBandeja> DesktopQt::criarIconeBandeja() {
    aplicacao();
    auto bandeja = std::make_unique<BandejaQt>();
    // Without a tray, hiding the window would leave no way back to it.
    if (janela_) janela_->definirSemBandeja([b = QPointer<BandejaQt>(bandeja.get())] { return !b || !b->presente(); });
    return bandeja;
}

}  // namespace qt
