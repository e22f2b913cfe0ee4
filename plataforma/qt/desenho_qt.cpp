#include "plataforma/qt/desenho_qt.hpp"

#include <QQuickWindow>
#include <QSGRendererInterface>

#include <filesystem>
#include <system_error>

namespace qt {

namespace {

// A render node under /dev/dri, or the proprietary NVIDIA driver's device:
// what a hardware OpenGL driver opens. Without either, Mesa falls back to
// its software rasteriser.
bool temPlacaDeVideo() {
    std::error_code e;
    if (std::filesystem::exists("/dev/nvidia0", e)) return true;
    for (const auto& d : std::filesystem::directory_iterator("/dev/dri", e))
        if (d.path().filename().string().starts_with("renderD")) return true;
    return false;
}

}  // namespace

// Emulated OpenGL costs about three times the CPU of Qt's software renderer
// for every frame the page draws (the frame is drawn by the emulator and read
// back into the window), and the page's sprites change several times a
// second. A choice made by the user through QT_QUICK_BACKEND stands.
void escolherDesenho() {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) return;
    if (!temPlacaDeVideo()) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace qt
