#include "plataforma/qt/pagina_qt.hpp"

#include "plataforma/qt/origem.hpp"

namespace qt {

bool concederRecurso(QWebEnginePage::Feature recurso, const QUrl& origem, const QUrl& propria) {
    return recurso == QWebEnginePage::MediaAudioCapture && mesmaOrigem(origem, propria);
}

PaginaQt::PaginaQt(QWebEngineProfile* perfil, QObject* pai) : QWebEnginePage(perfil, pai) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &PaginaQt::pedirPermissao);
}

void PaginaQt::carregarPropria(const QUrl& endereco) {
    origemPropria_ = endereco;
    textoPendente_ = false;
    load(endereco);
}

void PaginaQt::carregarTexto(const QString& html) {
    textoPendente_ = true;
    setHtml(html);
}

bool PaginaQt::acceptNavigationRequest(const QUrl& url, NavigationType tipo, bool principal) {
    if (principal && textoPendente_ && url.scheme() == QLatin1String("data")) {
        textoPendente_ = false;
        return true;
    }
    // Reloading what is already shown is no way out to another origin.
    if (principal && tipo == NavigationTypeReload && url == this->url()) return true;
    return mesmaOrigem(url, origemPropria_);
}

void PaginaQt::pedirPermissao(const QUrl& origem, Feature recurso) {
    bool conceder = concederRecurso(recurso, origem, origemPropria_);
    setFeaturePermission(origem, recurso, conceder ? PermissionGrantedByUser : PermissionDeniedByUser);
}

}  // namespace qt
