#include "plataforma/qt/janela_qt.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

#include "plataforma/qt/botao_preso.hpp"
#include "plataforma/qt/canal_pagina.hpp"
#include "plataforma/qt/pagina_qt.hpp"

namespace qt {

namespace {
const char* nomeScriptPonte = "quorvintel-ponte";
// The page's own background: the window shows it before the page paints.
const QColor corFundo(0x0a, 0x06, 0x12);

std::string lerRecurso(const char* caminho) {
    QFile f(QString::fromLatin1(caminho));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}
}  // namespace

// The top-level widget. Closing it (from the page, the tray or the window
// manager) ends the UI loop; activating it gives the page the keyboard.
class MolduraQt : public QWidget {
public:
    std::function<void()> aoFechar;
    QWidget* foco = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override {
        e->accept();
        if (aoFechar) aoFechar();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WindowActivate && foco) foco->setFocus(Qt::ActiveWindowFocusReason);
        return QWidget::event(e);
    }
};

JanelaQt::JanelaQt(const OpcoesJanela& opcoes) {
    QApplication::setQuitOnLastWindowClosed(false);
    const QString pasta = QString::fromStdString(opcoes.pastaPerfil.string());
    perfil_ = std::make_unique<QWebEngineProfile>(QStringLiteral("Quorvintel"));
    perfil_->setPersistentStoragePath(pasta);
    perfil_->setCachePath(pasta);
    pagina_ = std::make_unique<PaginaQt>(perfil_.get());
    pagina_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    pagina_->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
    pagina_->setBackgroundColor(corFundo);

    moldura_ = std::make_unique<MolduraQt>();
    moldura_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                             Qt::WindowMinimizeButtonHint);
    moldura_->setWindowTitle(QString::fromStdString(opcoes.titulo));
    moldura_->setFixedSize(opcoes.largura, opcoes.altura);
    QPalette paleta = moldura_->palette();
    paleta.setColor(QPalette::Window, corFundo);
    moldura_->setPalette(paleta);
    moldura_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(moldura_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(moldura_.get());
    view_->setPage(pagina_.get());
    view_->setContextMenuPolicy(opcoes.depuracao ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    view_->setPalette(paleta);
    view_->setAutoFillBackground(true);
    layout->addWidget(view_);
    moldura_->setFocusProxy(view_);
    moldura_->foco = view_;
    moldura_->aoFechar = [this] { terminar(); };
    if (QScreen* tela = QGuiApplication::primaryScreen()) {
        QRect g = tela->geometry();
        moldura_->move(g.x() + (g.width() - opcoes.largura) / 2, g.y() + (g.height() - opcoes.altura) / 2);
    }

    canal_ = new QWebChannel(pagina_.get());
    objeto_ = new CanalPagina;
    objeto_->setParent(canal_);
    objeto_->aoReceber = [this](const std::string& m) {
        if (receptor_) receptor_(m);
    };
    canal_->registerObject(QStringLiteral("quorvintel"), objeto_);
    pagina_->setWebChannel(canal_);
    fonteCanal_ = lerRecurso(":/qtwebchannel/qwebchannel.js");

    fila_ = std::make_unique<FilaUi>(moldura_.get(), [this] { drenar(); });
    // The window appears when the loop starts, unless it was hidden first
    // (a start in the tray), so it never flashes on screen.
    QTimer::singleShot(0, moldura_.get(), [this] {
        if (!escondida_) mostrar();
    });
    // A page that loads while the window is hidden leaves its first frame
    // undrawn, and the web engine's compositor then ticks at the screen's
    // rate waiting for it. Drawing the window once, off screen, settles it,
    // so a launcher started in the tray rests.
    QObject::connect(pagina_.get(), &QWebEnginePage::loadFinished, moldura_.get(), [this] {
        if (escondida_) (void)moldura_->grab();
    });
}

// Work still queued then is dropped: what it refers to may already be gone.
JanelaQt::~JanelaQt() {
    (void)fila_->tirarTudo();
    receptor_ = nullptr;
}

QWidget* JanelaQt::widget() { return moldura_.get(); }
PaginaQt* JanelaQt::pagina() { return pagina_.get(); }

std::string JanelaQt::funcaoEnvioJS() { return funcaoEnvio(fonteCanal_); }

void JanelaQt::aoReceber(Receptor receptor) { receptor_ = std::move(receptor); }

void JanelaQt::scriptDeDocumento(const std::string& codigo) {
    auto& scripts = pagina_->scripts();
    for (const auto& s : scripts.find(QString::fromLatin1(nomeScriptPonte))) scripts.remove(s);
    QWebEngineScript s;
    s.setName(QString::fromLatin1(nomeScriptPonte));
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(QWebEngineScript::MainWorld);
    s.setRunsOnSubFrames(false);
    s.setSourceCode(QString::fromStdString(codigo));
    scripts.insert(s);
}

void JanelaQt::navegar(const std::string& endereco) {
    pagina_->carregarPropria(QUrl(QString::fromStdString(endereco)));
}

void JanelaQt::definirHTML(const std::string& html) {
    pagina_->carregarTexto(QString::fromStdString(html));
}

void JanelaQt::avaliar(const std::string& script) {
    pagina_->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld);
}

void JanelaQt::despachar(std::function<void()> trabalho) { fila_->colocar(std::move(trabalho)); }

void JanelaQt::drenar() {
    if (arrastando_) return;  // the work stays queued until the drag ends
    for (auto& t : fila_->tirarTudo()) t();
}

void JanelaQt::rodar() {
    if (!sair_) QApplication::exec();
    sair_ = false;
}

void JanelaQt::terminar() {
    sair_ = true;
    QCoreApplication::quit();
}

void JanelaQt::arrastar() {
    view_->setFocus(Qt::MouseFocusReason);
    // The press that asked for the drag may be over already (a quick click):
    // a move started now would follow the pointer until the next click.
    if (!botaoEsquerdoPreso()) return;
    QWindow* w = moldura_->windowHandle();
    if (!w || !w->startSystemMove()) return;
    // The window manager moves the window from here on and keeps the
    // pointer, so no release reaches us: the button is watched instead.
    // Until it comes up, dispatched work waits, so the page's call settles
    // when the drag ends.
    arrastando_ = true;
    if (!vigiaArrasto_) {
        vigiaArrasto_ = new QTimer(moldura_.get());
        QObject::connect(vigiaArrasto_, &QTimer::timeout, moldura_.get(), [this] {
            if (!botaoEsquerdoPreso()) fimDoArrasto();
        });
    }
    vigiaArrasto_->start(30);
}

void JanelaQt::fimDoArrasto() {
    vigiaArrasto_->stop();
    arrastando_ = false;
    drenar();
}

void JanelaQt::fechar() {
    // A hidden window may get no close event; the loop ends either way.
    moldura_->close();
    terminar();
}

void JanelaQt::esconder() {
    escondida_ = true;
    if (semBandeja_ && semBandeja_()) {
        moldura_->showMinimized();
        return;
    }
    moldura_->hide();
}

void JanelaQt::mostrar() {
    escondida_ = false;
    if (moldura_->isMinimized()) moldura_->showNormal();
    moldura_->show();
    moldura_->raise();
    moldura_->activateWindow();
}

}  // namespace qt
