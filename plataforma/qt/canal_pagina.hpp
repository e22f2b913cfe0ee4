#pragma once
// The page-to-host channel on Qt: the object the page reaches over
// QWebChannel, and the page-side function that sends it one text.
#include <QObject>
#include <QString>
#include <functional>
#include <string>

namespace qt {

// Exposed to the page as "quorvintel"; each message lands in `aoReceber`.
class CanalPagina : public QObject {
    Q_OBJECT
public:
    std::function<void(const std::string& mensagem)> aoReceber;

    Q_INVOKABLE void receber(const QString& mensagem) {
        if (aoReceber) aoReceber(mensagem.toStdString());
    }
};

// A JavaScript expression whose value is a function of one text that sends
// it to the host: QWebChannel's client (given as `fonteCanal`) connects in
// the background, and texts sent before it is up wait in a queue and go out
// in order once it is.
std::string funcaoEnvio(const std::string& fonteCanal);

}  // namespace qt
