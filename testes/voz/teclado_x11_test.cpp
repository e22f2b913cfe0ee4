// Push-to-talk against a real X server (Xvfb under ./test): input is made
// with xdotool, which goes through the server exactly like a real keyboard.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>

#include "plataforma/qt/teclado_x11.hpp"
#include "plataforma/qt/teclas_x11.hpp"
#include "voz/tecla_falar.hpp"

namespace {

// F12 goes last in every sequence: once its release is seen, every earlier
// event has been read too.
const std::string marca = "VK123";

// The real watcher, with every code it reports written down on the way.
struct Gravador : Teclado {
    qt::TecladoX11 real;
    std::vector<std::string> brutos;
    Status iniciar(Evento aoEvento) override {
        return real.iniciar([this, aoEvento](const std::string& codigo, bool desceu) {
            brutos.push_back(codigo + (desceu ? "+" : "-"));
            aoEvento(codigo, desceu);
        });
    }
};

struct TecladoX11Teste : ::testing::Test {
    std::vector<std::string> enviados;
    TeclaFalar tecla{[this](std::string s) { enviados.push_back(std::move(s)); }};
    Gravador teclado;
    std::vector<std::string>& brutos = teclado.brutos;

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (./test provides Xvfb)";
        tecla.definirTecla("VK65");
        Status st = tecla.ligar(&teclado);
        ASSERT_TRUE(st.ok()) << st.erro().texto();
    }

    // Runs xdotool, then the main loop until the closing F12 is seen.
    void entrada(const std::string& args) {
        ASSERT_EQ(std::system(("xdotool " + args + " key F12").c_str()), 0) << args;
        QElapsedTimer t;
        t.start();
        while (std::find(brutos.begin(), brutos.end(), marca + "-") == brutos.end() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_NE(std::find(brutos.begin(), brutos.end(), marca + "-"), brutos.end()) << "no input arrived";
    }
};

TEST_F(TecladoX11Teste, TeclaSeguradaComRepeticaoFalaUmaVez) {
    entrada("keydown a keydown a keydown a key b keydown a keyup a");
    EXPECT_EQ(enviados, (std::vector<std::string>{"pttTecla(true)", "pttTecla(false)"}));
}

TEST_F(TecladoX11Teste, OutrasTeclasSaoIgnoradas) {
    entrada("key b key Escape key space");
    EXPECT_TRUE(enviados.empty());
}

TEST_F(TecladoX11Teste, CapturaDoBotaoDoMeioIgnoraEsquerdoDireitoERoda) {
    tecla.capturar();
    entrada("click 1 click 3 click 4 click 5 mousedown 2 mouseup 2");
    EXPECT_EQ(enviados, (std::vector<std::string>{R"(teclaCapturada({"codigo":"MOUSE3","nome":"MOUSE 3"}))"}))
        << ::testing::PrintToString(brutos);
}

TEST_F(TecladoX11Teste, EscCancelaACaptura) {
    tecla.capturar();
    entrada("key Escape");
    EXPECT_EQ(enviados, (std::vector<std::string>{"teclaCapturada(null)"}));
    EXPECT_FALSE(tecla.capturando());
}

TEST_F(TecladoX11Teste, BotoesExtrasEModificadoresTemCodigosDoWindows) {
    tecla.definirTecla("MOUSE4");
    // xdotool presses and releases modifiers of its own around some keysyms,
    // so each key is only looked for, in both directions, not in sequence.
    entrada("mousedown 8 mouseup 8 mousedown 9 mouseup 9 key Shift_L key Shift_R key Control_L "
            "key Control_R key Alt_L key a key 1 key Escape key F5 key KP_1 key space");
    EXPECT_EQ(enviados, (std::vector<std::string>{"pttTecla(true)", "pttTecla(false)"}));
    for (const char* codigo : {"MOUSE4", "MOUSE5", "VK160", "VK161", "VK162", "VK163", "VK164", "VK65", "VK49",
                               "VK27", "VK116", "VK97", "VK32"}) {
        for (const char* sentido : {"+", "-"}) {
            std::string evento = std::string(codigo) + sentido;
            EXPECT_NE(std::find(brutos.begin(), brutos.end(), evento), brutos.end())
                << evento << " not in " << ::testing::PrintToString(brutos);
        }
    }
    for (const auto& e : brutos) {
        std::string codigo = e.substr(0, e.size() - 1);
        EXPECT_TRUE(codigo != "VK16" && codigo != "VK17" && codigo != "VK18") << "a modifier without its side: " << e;
    }
}

TEST(TecladoX11SemServidor, SemX11FicaIndisponivelEDizPorque) {
    const char* antes = std::getenv("DISPLAY");
    std::string guardado = antes ? antes : "";
    setenv("DISPLAY", ":987", 1);  // no server there, as in a Wayland-only session
    TeclaFalar tecla;
    qt::TecladoX11 teclado;
    Status st = tecla.ligar(&teclado);
    if (antes) setenv("DISPLAY", guardado.c_str(), 1);
    else unsetenv("DISPLAY");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.erro().texto(), "Apertar para falar precisa de acesso ao X11, e esta sessão não dá: use a voz aberta.");
    EXPECT_FALSE(tecla.disponivel());
}

TEST(TeclasX11, BotoesQueViramCodigo) {
    for (unsigned b = 0; b <= 12; ++b) {
        auto c = qt::codigoDeBotao(b);
        if (b == 2) EXPECT_EQ(c, "MOUSE3");
        else if (b == 8) EXPECT_EQ(c, "MOUSE4");
        else if (b == 9) EXPECT_EQ(c, "MOUSE5");
        else EXPECT_FALSE(c) << "button " << b;
    }
}

}  // namespace

void manterServidorX();

int main(int argc, char** argv) {
    manterServidorX();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
