#pragma once
// What start-up needs from the desktop before and around the web view.
#include <filesystem>
#include <memory>
#include <string>

#include "plataforma/bandeja.hpp"
#include "plataforma/host_web.hpp"
#include "plataforma/janela.hpp"
#include "plataforma/seletor_pasta.hpp"
#include "plataforma/teclado.hpp"

// The main window with its page: one object, created once at start-up.
class JanelaWeb : public HostWeb, public Janela {};

struct OpcoesJanela {
    std::string titulo = "Quorvintel";
    int largura = 1000;
    int altura = 640;
    std::filesystem::path pastaPerfil;   // the web view's own profile folder
    std::string switchesNavegador;       // browser switches, space separated
    bool depuracao = false;              // developer tools and context menu
};

class Desktop {
public:
    virtual ~Desktop() = default;
    // False when another launcher runs and this process must end now.
    virtual bool unicaInstancia(bool atualizado) = 0;
    // The window with its web view, or null when no web view can be created.
    virtual std::unique_ptr<JanelaWeb> criarJanela(const OpcoesJanela& opcoes) = 0;
    // A modal warning box owned by no window.
    virtual void aviso(const std::string& texto) = 0;
    // The system-wide key and button watcher for push-to-talk; null where
    // the desktop offers none (push-to-talk is then unavailable).
    virtual std::unique_ptr<Teclado> criarTeclado() { return nullptr; }
    // The notification-area icon of the main window; null where the desktop
    // has none (the launcher then runs without tray and notifications).
    virtual std::unique_ptr<IconeBandeja> criarIconeBandeja() { return nullptr; }
    // The folder chooser, modal to the main window; null where the desktop
    // has none (every choice then counts as cancelled).
    virtual std::unique_ptr<SeletorPasta> criarSeletorPasta() { return nullptr; }
};
