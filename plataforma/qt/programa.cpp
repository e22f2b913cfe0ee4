// The launcher executable: wires the core to the Linux desktop and OS.
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <string>
#include <vector>

#include "main/inicio.hpp"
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
    return rodarLauncher(argumentos, desktop, sistema);
}
