#pragma once
// Where a tray icon can live on this desktop: a StatusNotifier host on the
// session bus (KDE, GNOME with the AppIndicator extension, most panels) or
// an XEmbed tray on the X server. Both are watched, so a host that starts
// after the launcher (a panel started later in the session) is noticed.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <functional>

namespace qt {

class HospedeiroBandeja : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // `aoMudar` runs (UI thread) whenever the StatusNotifier host comes or
    // goes, and when an XEmbed tray takes the system tray selection.
    explicit HospedeiroBandeja(std::function<void()> aoMudar);
    ~HospedeiroBandeja() override;

    // A StatusNotifierWatcher with a registered host is on the session bus.
    bool sni() const { return sni_; }
    // An XEmbed tray owns the X server's system tray selection.
    bool xembed() const;

private slots:
    void hostRegistrado();

private:
    void consultar();
    void vigiarXembed();
    bool nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr* resultado) override;

    std::function<void()> aoMudar_;
    bool sni_ = false;
    // X atoms of the tray manager's announcement and of the selection it
    // owns; 0 off X11.
    unsigned long atomManager_ = 0;
    unsigned long atomBandeja_ = 0;
};

}  // namespace qt
