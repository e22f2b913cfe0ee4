#pragma once
// The tray icon on Qt: a QSystemTrayIcon (a StatusNotifierItem over D-Bus,
// or an XEmbed icon) with the launcher's four-entry menu, made only once the
// desktop has a tray to show it in; notifications go straight to the
// desktop's notification service, tray or not.
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <memory>
#include <string>

#include "plataforma/bandeja.hpp"

class QSystemTrayIcon;

namespace qt {

class HospedeiroBandeja;
class NotificacoesDbus;

class BandejaQt : public QObject, public IconeBandeja {
public:
    BandejaQt();
    ~BandejaQt() override;

    void mostrar(std::string_view png, const std::string& dica, AcoesBandeja acoes) override;
    void remover() override;
    void notificar(const std::string& titulo, const std::string& texto) override;

    // The icon is in a tray now, so a hidden window has a way back.
    bool presente() const;

private:
    void montarMenu();
    void criarIcone();
    void criarSeHouverBandeja();
    void hostMudou();

    AcoesBandeja acoes_;
    QIcon imagem_;
    QString dica_;
    QMenu menu_;
    bool xembed_ = false;
    bool removido_ = false;
    std::unique_ptr<QSystemTrayIcon> icone_;
    std::unique_ptr<HospedeiroBandeja> hospedeiro_;
    std::unique_ptr<NotificacoesDbus> notificacoes_;
};

}  // namespace qt
