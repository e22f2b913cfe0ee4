#pragma once
// The launcher's main window on Qt: a frameless top-level widget filled by
// a QWebEngineView, and the web-view host operations over it.
#include <functional>
#include <memory>
#include <string>

#include "plataforma/desktop.hpp"
#include "plataforma/qt/fila_ui.hpp"

class QTimer;
class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace qt {

class CanalPagina;
class MolduraQt;
class PaginaQt;

class JanelaQt : public JanelaWeb {
public:
    explicit JanelaQt(const OpcoesJanela& opcoes);
    ~JanelaQt() override;

    std::string funcaoEnvioJS() override;
    void aoReceber(Receptor receptor) override;
    void scriptDeDocumento(const std::string& script) override;
    void navegar(const std::string& endereco) override;
    void definirHTML(const std::string& html) override;
    void avaliar(const std::string& script) override;
    void despachar(std::function<void()> trabalho) override;
    void rodar() override;
    void terminar() override;

    void arrastar() override;
    void fechar() override;
    void esconder() override;
    void mostrar() override;

    // Tells whether the desktop has no tray now: hiding then minimises, so
    // the window keeps its taskbar entry as a way back.
    void definirSemBandeja(std::function<bool()> semBandeja) { semBandeja_ = std::move(semBandeja); }

    // The top-level widget and its page, for the desktop pieces that attach
    // to the window (tray, dialogs) and for tests.
    QWidget* widget();
    PaginaQt* pagina();

private:
    void drenar();
    void fimDoArrasto();

    std::unique_ptr<QWebEngineProfile> perfil_;
    std::unique_ptr<PaginaQt> pagina_;
    std::unique_ptr<MolduraQt> moldura_;
    QWebEngineView* view_ = nullptr;   // owned by moldura_
    QWebChannel* canal_ = nullptr;     // owned by pagina_
    CanalPagina* objeto_ = nullptr;    // owned by canal_
    std::unique_ptr<FilaUi> fila_;

    Receptor receptor_;
    std::string fonteCanal_;           // QWebChannel's client script
    bool escondida_ = false;
    std::function<bool()> semBandeja_;
    // A window-manager drag in progress: dispatched work (the page's
    // "arrastar" call settling among it) waits for its end.
    bool arrastando_ = false;
    QTimer* vigiaArrasto_ = nullptr;   // owned by moldura_
    bool sair_ = false;
};

}  // namespace qt
