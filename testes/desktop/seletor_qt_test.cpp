// The folder chooser the player sees: Qt's own dialog, in Portuguese.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <cstdlib>

#include "plataforma/qt/desktop_qt.hpp"

namespace {

TEST(SeletorQt, OSeletorDePastaFalaPortugues) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run through ./test)";
    // Static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char nome[] = "testes_seletor_qt";
    static char* argv[] = {nome, nullptr};
    qt::DesktopQt desktop(argc, argv, "");
    desktop.aplicacao();
    auto seletor = desktop.criarSeletorPasta();

    QStringList textos;
    bool achou = false;
    // Reads the open dialog's texts, then cancels it.
    QTimer vigia;
    // escolherPasta blocks in the dialog's modal loop, and this 50 ms timer fires inside that
    // loop. It gathers the label and button texts of the active modal dialog, then rejects it, so
    // the call returns an empty path.
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* dialogo = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialogo) return;
        for (auto* l : dialogo->findChildren<QLabel*>()) textos << l->text();
        for (auto* b : dialogo->findChildren<QAbstractButton*>()) textos << b->text();
        achou = true;
        dialogo->reject();
    });
    vigia.start(50);
    EXPECT_EQ(seletor->escolherPasta("Escolha a pasta do Ostravel"), "");
    ASSERT_TRUE(achou) << "no dialog opened";
    const QString tudo = textos.join(QStringLiteral(" | "));
    // Qt's untranslated English texts must be absent and the Portuguese cancel button present.
    for (const char* ingles : {"Look in:", "&Choose", "Cancel", "Directory:"})
        EXPECT_FALSE(textos.contains(QString::fromLatin1(ingles))) << ingles << " in " << tudo.toStdString();
    EXPECT_TRUE(textos.contains(QStringLiteral("Cancelar"))) << tudo.toStdString();
}

}  // namespace
