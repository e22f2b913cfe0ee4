#include "plataforma/qt/origem.hpp"

namespace qt {

namespace {
int portaPadrao(const QString& esquema) {
    if (esquema == QLatin1String("http")) return 80;
    if (esquema == QLatin1String("https")) return 443;
    return -1;
}
}  // namespace

bool mesmaOrigem(const QUrl& a, const QUrl& b) {
    if (!a.isValid() || !b.isValid()) return false;
    const QString esquema = a.scheme().toLower();
    if (esquema != b.scheme().toLower()) return false;
    if (portaPadrao(esquema) < 0) return false;
    if (a.host().isEmpty() || a.host().compare(b.host(), Qt::CaseInsensitive) != 0) return false;
    return a.port(portaPadrao(esquema)) == b.port(portaPadrao(esquema));
}

}  // namespace qt
