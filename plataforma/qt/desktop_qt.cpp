/*
 * Each factory method first calls `aplicacao`, which builds the QApplication once, after putting
 * the browser switches in the environment, choosing the renderer and turning on shared OpenGL
 * contexts, all of which must be done before it exists. `criarJanela` hands out a window that
 * writes itself into `janela_` and clears it when destroyed, so `janela()` goes null once the
 * caller drops it. It returns null when the web engine's helper process is missing.
 */
#include "plataforma/qt/desktop_qt.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QWidget>

#include "plataforma/qt/desenho_qt.hpp"
#include "plataforma/qt/instancia_unica.hpp"
#include "plataforma/qt/janela_qt.hpp"
#include "plataforma/qt/switches_navegador.hpp"
#include "plataforma/qt/teclado_x11.hpp"
#include "plataforma/qt/traducoes_qt.hpp"

namespace qt {

namespace {
// Clears the owner's pointer when the window it made goes away.
class JanelaRastreada : public JanelaQt {
public:
    // `dono` is the desktop's `janela_`.
    JanelaRastreada(const OpcoesJanela& o, JanelaQt*& dono) : JanelaQt(o), dono_(dono) { dono_ = this; }
    ~JanelaRastreada() override { dono_ = nullptr; }

private:
    JanelaQt*& dono_;
};
}  // namespace

DesktopQt::DesktopQt(int& argc, char** argv, std::string switches)
    : argc_(argc), argv_(argv), switches_(std::move(switches)) {}

DesktopQt::~DesktopQt() = default;

QApplication& DesktopQt::aplicacao() {
    if (!app_) {
        aplicarSwitches(switches_);
        escolherDesenho();
        // Qt WebEngine needs this attribute set before the application object is built.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        app_ = std::make_unique<QApplication>(argc_, argv_);
        carregarTraducoesQt(*app_);
    }
    return *app_;
}

bool DesktopQt::unicaInstancia(bool atualizado) { return qt::unicaInstancia(*this, atualizado); }

std::unique_ptr<JanelaWeb> DesktopQt::criarJanela(const OpcoesJanela& opcoes) {
    // Only before the application exists can the window's switches still reach the browser.
    if (!app_) switches_ = opcoes.switchesNavegador;
    aplicacao();
    // Checked after the application exists, so a missing helper yields null rather than a broken
    // view.
    if (!navegadorDisponivel()) return nullptr;
    return std::make_unique<JanelaRastreada>(opcoes, janela_);
}

void DesktopQt::aviso(const std::string& texto) {
    aplicacao();
    QMessageBox::warning(nullptr, QStringLiteral("Quorvintel"), QString::fromStdString(texto));
}

std::unique_ptr<Teclado> DesktopQt::criarTeclado() {
    aplicacao();  // the watcher lives in the application's main loop
    return std::make_unique<TecladoX11>();
}

bool navegadorDisponivel() {
    // The variable, when set, replaces Qt's own executables folder.
    QString processo = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (processo.isEmpty())
        processo = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    QFileInfo info(processo);
    return info.isFile() && info.isExecutable();
}

}  // namespace qt
