// The page's navigation and permission rules, checked without loading anything.
#include <gtest/gtest.h>

#include <QUrl>
#include <unistd.h>

#include <cstdlib>

#include "plataforma/qt/origem.hpp"
#include "plataforma/qt/pagina_qt.hpp"
#include "plataforma/qt/switches_navegador.hpp"

namespace {

TEST(OrigemQt, ComparaEsquemaHostEPorta) {
    struct Caso { const char* a; const char* b; bool igual; };
    const Caso casos[] = {
        {"http://127.0.0.1:4000/", "http://127.0.0.1:4000/voz.js", true},
        {"http://127.0.0.1:4000/", "http://127.0.0.1:4000", true},
        {"HTTP://127.0.0.1:4000/", "http://127.0.0.1:4000/", true},
        {"http://127.0.0.1:4000/", "http://127.0.0.1:4001/", false},
        {"http://127.0.0.1:4000/", "https://127.0.0.1:4000/", false},
        {"http://127.0.0.1:4000/", "http://localhost:4000/", false},
        {"http://127.0.0.1:4000/", "http://127.0.0.1.evil.example:4000/", false},
        {"http://exemplo.com/", "http://exemplo.com:80/", true},
        {"data:text/html,oi", "data:text/html,oi", false},
        {"about:blank", "about:blank", false},
        {"http://127.0.0.1:4000/", "", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(qt::mesmaOrigem(QUrl(c.a), QUrl(c.b)), c.igual) << c.a << " x " << c.b;
    }
}

// Only MediaAudioCapture is granted, and only when the requesting origin matches the page's own.
// Video, combined, desktop capture, notifications and geolocation are refused even for the own
// origin.
TEST(PaginaQtRegras, MicrofoneSoParaAOrigemPropria) {
    using P = QWebEnginePage;
    const QUrl propria("http://127.0.0.1:4000/");
    struct Caso { P::Feature recurso; const char* origem; bool concede; };
    const Caso casos[] = {
        {P::MediaAudioCapture, "http://127.0.0.1:4000/", true},
        {P::MediaAudioCapture, "http://127.0.0.1:4000", true},
        {P::MediaAudioCapture, "http://127.0.0.1:4001/", false},
        {P::MediaAudioCapture, "https://exemplo.com/", false},
        {P::MediaAudioCapture, "data:text/html,oi", false},
        {P::MediaVideoCapture, "http://127.0.0.1:4000/", false},
        {P::MediaAudioVideoCapture, "http://127.0.0.1:4000/", false},
        {P::DesktopAudioVideoCapture, "http://127.0.0.1:4000/", false},
        {P::Notifications, "http://127.0.0.1:4000/", false},
        {P::Geolocation, "http://127.0.0.1:4000/", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(qt::concederRecurso(c.recurso, QUrl(c.origem), propria), c.concede) << c.recurso << " " << c.origem;
    }
    EXPECT_FALSE(qt::concederRecurso(P::MediaAudioCapture, QUrl("http://127.0.0.1:4000/"), QUrl()))
        << "before the page is loaded nothing is the launcher's own";
}

// --no-sandbox is added only when root is true, followed by the extras. Empty extras add nothing,
// not even a space, so {true, "--x"} gives "--a --b --no-sandbox --x".
TEST(SwitchesQt, SemSandboxSoComoRoot) {
    struct Caso { bool root; const char* extras; const char* esperado; };
    const Caso casos[] = {
        {false, "", "--a --b"},
        {true, "", "--a --b --no-sandbox"},
        {false, "--use-fake-device-for-media-stream", "--a --b --use-fake-device-for-media-stream"},
        {true, "--x", "--a --b --no-sandbox --x"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(qt::switchesChromium("--a --b", c.root, c.extras), c.esperado) << c.root << c.extras;
    }
}

// aplicarSwitches joins the base, switchesSilencio, --no-sandbox for root and the extras into
// QTWEBENGINE_CHROMIUM_FLAGS, and clears QTWEBENGINE_REMOTE_DEBUGGING. The environment is
// process-wide, so the extras variable is unset afterwards.
TEST(SwitchesQt, AmbienteDoNavegador) {
    ::setenv("QTWEBENGINE_REMOTE_DEBUGGING", "9222", 1);
    ::setenv("QUORVINTEL_SWITCHES_EXTRAS", "--extra", 1);
    qt::aplicarSwitches("--a");
    const std::string base = std::string("--a ") + qt::switchesSilencio;
    // Which form is expected depends on the user actually running the tests, since the code under
    // test reads geteuid itself.
    std::string esperado = base + (::geteuid() == 0 ? " --no-sandbox --extra" : " --extra");
    EXPECT_EQ(std::string(std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")), esperado);
    EXPECT_EQ(std::getenv("QTWEBENGINE_REMOTE_DEBUGGING"), nullptr) << "no inspector by the back door";
    ::unsetenv("QUORVINTEL_SWITCHES_EXTRAS");
}

}  // namespace
