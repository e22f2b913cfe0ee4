#pragma once
// The launcher's main window on Qt: a frameless top-level widget filled by
// a QWebEngineView, and the web-view host operations over it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

    void vincular(const std::string& nome, Vinculo fn) override;
    void resolver(const std::string& id, bool ok, const std::string& json) override;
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
    void receber(const std::string& mensagem);
    void drenar();
    void enviarScripts();
    void atualizarPonte();
    void fimDoArrasto();

    std::unique_ptr<QWebEngineProfile> perfil_;
    std::unique_ptr<PaginaQt> pagina_;
    std::unique_ptr<MolduraQt> moldura_;
    QWebEngineView* view_ = nullptr;   // owned by moldura_
    QWebChannel* canal_ = nullptr;     // owned by pagina_
    CanalPagina* objeto_ = nullptr;    // owned by canal_
    std::unique_ptr<FilaUi> fila_;

    std::map<std::string, Vinculo> vinculos_;
    std::vector<std::string> nomes_;   // in the order bound
    std::string fonteCanal_;           // QWebChannel's client script

    bool juntando_ = false;            // inside a dispatch pass: scripts wait to go as one
    std::vector<std::string> scripts_;
    bool escondida_ = false;
    std::function<bool()> semBandeja_;

    // A window-manager drag in progress; the page's "arrastar" call settles
    // when it ends.
    bool arrastando_ = false;
    std::string idArrasto_;
    std::string acertoArrasto_;
    QTimer* vigiaArrasto_ = nullptr;   // owned by moldura_
    bool sair_ = false;
};

}  // namespace qt
