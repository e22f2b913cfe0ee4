#pragma once
// Web origins: scheme, host and port, compared the way the browser does.
#include <QUrl>

namespace qt {

// True when both addresses have the same scheme, host and port (the
// scheme's default port standing in for a missing one). Opaque origins
// (data:, about:, blob:) never match anything.
bool mesmaOrigem(const QUrl& a, const QUrl& b);

}  // namespace qt
