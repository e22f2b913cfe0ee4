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
#include <cmath>
#include <optional>
#include <utility>

#include "comum/json.hpp"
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

// A call id as the page sent it: a text, or a whole number.
std::optional<std::string> idDaChamada(const json::Valor* v) {
    if (!v) return std::nullopt;
    if (v->ehTexto()) return v->texto();
    if (v->ehNumero() && std::isfinite(v->numero().valor) && v->numero().valor == std::floor(v->numero().valor))
        return std::to_string(static_cast<long long>(v->numero().valor));
    return std::nullopt;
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
    objeto_->aoReceber = [this](const std::string& m) { receber(m); };
    canal_->registerObject(QStringLiteral("quorvintel"), objeto_);
    pagina_->setWebChannel(canal_);
    fonteCanal_ = lerRecurso(":/qtwebchannel/qwebchannel.js");
    atualizarPonte();

    fila_ = std::make_unique<FilaUi>(moldura_.get(), [this] { drenar(); });
    // The window appears when the loop starts, unless it was hidden first
    // (a start in the tray), so it never flashes on screen.
    QTimer::singleShot(0, moldura_.get(), [this] {
        if (!escondida_) mostrar();
    });
}

JanelaQt::~JanelaQt() = default;

QWidget* JanelaQt::widget() { return moldura_.get(); }
PaginaQt* JanelaQt::pagina() { return pagina_.get(); }

void JanelaQt::vincular(const std::string& nome, Vinculo fn) {
    if (!vinculos_.count(nome)) nomes_.push_back(nome);
    vinculos_[nome] = std::move(fn);
    atualizarPonte();
}

void JanelaQt::atualizarPonte() {
    auto& scripts = pagina_->scripts();
    for (const auto& s : scripts.find(QString::fromLatin1(nomeScriptPonte))) scripts.remove(s);
    QWebEngineScript s;
    s.setName(QString::fromLatin1(nomeScriptPonte));
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(QWebEngineScript::MainWorld);
    s.setRunsOnSubFrames(false);
    s.setSourceCode(QString::fromStdString(scriptPonte(nomes_, fonteCanal_)));
    scripts.insert(s);
}

// One message per page call: {"id": ..., "name": ..., "args": [...]}.
void JanelaQt::receber(const std::string& mensagem) {
    auto v = json::analisar(mensagem);
    if (!v || !v->ehObjeto()) return;
    auto id = idDaChamada(v->membro("id"));
    const json::Valor* nome = v->membro("name");
    const json::Valor* args = v->membro("args");
    if (!id || !nome || !nome->ehTexto() || !args || !args->ehLista()) return;
    auto it = vinculos_.find(nome->texto());
    if (it == vinculos_.end()) {
        despachar([this, id = *id] { resolver(id, true, "null"); });
        return;
    }
    if (nome->texto() == "arrastar") idArrasto_ = *id;
    it->second(*id, json::escrever(*args));
}

void JanelaQt::resolver(const std::string& id, bool ok, const std::string& json) {
    if (arrastando_ && id == idArrasto_) {
        acertoArrasto_ = scriptAcertar(id, ok, json);
        return;
    }
    avaliar(scriptAcertar(id, ok, json));
}

void JanelaQt::navegar(const std::string& endereco) {
    enviarScripts();
    pagina_->carregarPropria(QUrl(QString::fromStdString(endereco)));
}

void JanelaQt::definirHTML(const std::string& html) {
    enviarScripts();
    pagina_->carregarTexto(QString::fromStdString(html));
}

void JanelaQt::avaliar(const std::string& script) {
    scripts_.push_back(script);
    if (!juntando_) enviarScripts();
}

void JanelaQt::enviarScripts() {
    if (scripts_.empty()) return;
    std::string s = scripts_.size() == 1 ? scripts_.front() : juntarScripts(scripts_);
    scripts_.clear();
    pagina_->runJavaScript(QString::fromStdString(s), QWebEngineScript::MainWorld);
}

void JanelaQt::despachar(std::function<void()> trabalho) { fila_->colocar(std::move(trabalho)); }

void JanelaQt::drenar() {
    auto lote = fila_->tirarTudo();
    juntando_ = true;
    for (auto& t : lote) t();
    juntando_ = false;
    enviarScripts();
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
    // The press that asked for the drag may be over already (a quick click).
    if (!botaoEsquerdoPreso()) return;
    QWindow* w = moldura_->windowHandle();
    if (!w || !w->startSystemMove()) return;
    // The window manager moves the window from here on and keeps the
    // pointer, so no release reaches us: the button is watched instead, and
    // the page's call settles when it comes up.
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
    if (acertoArrasto_.empty()) return;
    avaliar(std::exchange(acertoArrasto_, std::string()));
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
