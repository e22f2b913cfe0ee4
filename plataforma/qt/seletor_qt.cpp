#include <QFileDialog>
#include <QWidget>

#include "plataforma/qt/desktop_qt.hpp"
#include "plataforma/qt/janela_qt.hpp"
#include "plataforma/seletor_pasta.hpp"

namespace qt {

namespace {

// The toolkit's folder chooser, modal to the main window while it lives.
class SeletorQt : public SeletorPasta {
public:
    explicit SeletorQt(DesktopQt& desktop) : desktop_(desktop) {}

    std::string escolherPasta(const std::string& titulo) override {
        QWidget* dono = desktop_.janela() ? desktop_.janela()->widget() : nullptr;
        // Qt's own chooser, not the desktop's: it speaks the launcher's
        // language (Qt's pt_BR texts are loaded at start-up).
        QString p = QFileDialog::getExistingDirectory(dono, QString::fromStdString(titulo), QString(),
                                                      QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        return p.toStdString();
    }

private:
    DesktopQt& desktop_;
};

}  // namespace

std::unique_ptr<SeletorPasta> DesktopQt::criarSeletorPasta() { return std::make_unique<SeletorQt>(*this); }

}  // namespace qt
