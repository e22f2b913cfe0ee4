#pragma once
// The desktop on Qt: the application object, the main window and the
// warning box. The application object is created on first need, right
// after the browser switches are put in the environment, since the
// embedded Chromium reads them only once.
#include <memory>
#include <string>

#include "plataforma/desktop.hpp"

class QApplication;

namespace qt {

class JanelaQt;

class DesktopQt : public Desktop {
public:
    // `argc` and `argv` must outlive this object. `switches` are used when
    // something needs the application object before the main window.
    DesktopQt(int& argc, char** argv, std::string switches);
    ~DesktopQt() override;

    bool unicaInstancia(bool atualizado) override;
    std::unique_ptr<JanelaWeb> criarJanela(const OpcoesJanela& opcoes) override;
    void aviso(const std::string& texto) override;
    std::unique_ptr<Teclado> criarTeclado() override;
    std::unique_ptr<IconeBandeja> criarIconeBandeja() override;   // bandeja_qt.cpp
    std::unique_ptr<SeletorPasta> criarSeletorPasta() override;   // seletor_qt.cpp

    QApplication& aplicacao();
    // The window made by `criarJanela` while it lives (not owned), else null.
    JanelaQt* janela() { return janela_; }

private:
    int& argc_;
    char** argv_;
    std::string switches_;
    std::unique_ptr<QApplication> app_;
    JanelaQt* janela_ = nullptr;
};

// True when the browser's helper process is where Qt will look for it;
// without it no web view can work.
bool navegadorDisponivel();

}  // namespace qt
