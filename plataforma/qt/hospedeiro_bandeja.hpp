#pragma once
// Where a tray icon can live on this desktop: a StatusNotifier host on the
// session bus (KDE, GNOME with the AppIndicator extension, most panels) or
// an XEmbed tray on the X server. The bus is watched, so a host that starts
// after the launcher (a panel started later in the session) is noticed.
#include <QObject>
#include <functional>

namespace qt {

class HospedeiroBandeja : public QObject {
    Q_OBJECT
public:
    // `aoMudar` runs (UI thread) whenever the StatusNotifier host comes or goes.
    explicit HospedeiroBandeja(std::function<void()> aoMudar);

    // A StatusNotifierWatcher with a registered host is on the session bus.
    bool sni() const { return sni_; }
    // An XEmbed tray owns the X server's system tray selection.
    static bool xembed();

private slots:
    void hostRegistrado();

private:
    void consultar();

    std::function<void()> aoMudar_;
    bool sni_ = false;
};

}  // namespace qt
