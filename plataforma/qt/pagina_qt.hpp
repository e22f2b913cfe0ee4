#pragma once
// The web page object of the main window. Only the launcher's own page may
// load: its loopback origin, or the fall-back text the host sets itself.
// The microphone goes to that origin alone, without asking.
#include <QUrl>
#include <QWebEnginePage>

namespace qt {

// The microphone, and nothing else, for the launcher's own origin only.
bool concederRecurso(QWebEnginePage::Feature recurso, const QUrl& origem, const QUrl& propria);

class PaginaQt : public QWebEnginePage {
    Q_OBJECT
public:
    explicit PaginaQt(QWebEngineProfile* perfil, QObject* pai = nullptr);

    // Loads the launcher's page; its origin becomes the only one allowed.
    void carregarPropria(const QUrl& endereco);
    // Shows the host's own HTML text (it has no address of its own).
    void carregarTexto(const QString& html);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType tipo, bool principal) override;
    // The launcher keeps no log: the page's console stays in the page.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    void pedirPermissao(const QUrl& origem, Feature recurso);

    QUrl origemPropria_;
    bool textoPendente_ = false;  // the next main-frame data: load is ours
};

}  // namespace qt
