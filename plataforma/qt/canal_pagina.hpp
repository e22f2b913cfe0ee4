#pragma once
// The page-to-host channel: the object the page reaches over QWebChannel,
// and the script that gives every document its bound functions.
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace qt {

// Exposed to the page as "quorvintel"; each call message lands in `aoReceber`.
class CanalPagina : public QObject {
    Q_OBJECT
public:
    std::function<void(const std::string& mensagem)> aoReceber;

    Q_INVOKABLE void receber(const QString& mensagem) {
        if (aoReceber) aoReceber(mensagem.toStdString());
    }
};

// Name of the page function through which the host settles a call:
// __quorvintelAcertar(id, ok, valor).
inline constexpr const char* funcaoAcertar = "__quorvintelAcertar";

// The script injected at document creation: QWebChannel's client (given as
// `fonteCanal`), and for each name a global function that returns a promise
// and posts one message {id, name, args} to the host. Calls made before the
// channel is up wait in a queue and go out in order once it is.
std::string scriptPonte(const std::vector<std::string>& nomes, const std::string& fonteCanal);

// The script that settles call `id`: resolved with the JSON value `json`
// when `ok`, otherwise rejected with it (a JSON string) as the reason.
std::string scriptAcertar(const std::string& id, bool ok, const std::string& json);

// Several scripts as one: each runs once, in order, and an exception in
// one does not stop the next. Each must be a complete script.
std::string juntarScripts(const std::vector<std::string>& scripts);

}  // namespace qt
