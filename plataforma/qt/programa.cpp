// The launcher executable: wires the core to the Linux desktop and OS.
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <string>
#include <vector>

#include "main/launcher.hpp"
#include "plataforma/curl/transporte_curl.hpp"
#include "plataforma/linux/cofre_segredo.hpp"
#include "plataforma/posix/posix.hpp"
#include "plataforma/posix/sistema_posix.hpp"
#include "plataforma/qt/desktop_qt.hpp"

namespace {
// The launcher keeps no log; toolkit chatter is dropped, fatal errors aside.
void semRegistro(QtMsgType tipo, const QMessageLogContext&, const QString& texto) {
    if (tipo == QtFatalMsg) fprintf(stderr, "%s\n", qPrintable(texto));
}
}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(semRegistro);
    std::vector<std::string> argumentos(argv, argv + argc);
    qt::DesktopQt desktop(argc, argv, switchesNavegador);
    SistemaPosix sistema;
    auto abridor = abridorDoSistema();
    auto cofre = cofreDoSistema();
    RelogioReal relogio;
    http::TransporteCurl transporte;
    Plataforma plataforma{desktop, sistema, disco::doSistema(), processosDoSistema(), *abridor, *cofre, relogio,
                          transporte};
    return rodarLauncher(argumentos, plataforma);
}
