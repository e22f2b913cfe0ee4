#pragma once
// The tray icon on Qt: a QSystemTrayIcon (a StatusNotifierItem over D-Bus
// when the desktop has a tray host) with the launcher's four-entry menu;
// notifications go to the desktop's notification service.
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <memory>

#include "plataforma/bandeja.hpp"

class QSystemTrayIcon;

namespace qt {

class BandejaQt : public QObject, public IconeBandeja {
public:
    BandejaQt();
    ~BandejaQt() override;

    void mostrar(std::string_view png, const std::string& dica, AcoesBandeja acoes) override;
    void remover() override;
    void notificar(const std::string& titulo, const std::string& texto) override;

private:
    void montarMenu();
    void voltarAoHost();

    AcoesBandeja acoes_;
    QIcon imagem_;
    QMenu menu_;
    std::unique_ptr<QSystemTrayIcon> icone_;
};

}  // namespace qt
