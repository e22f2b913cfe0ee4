// A flood of host-to-page calls (as a patch run's progress events are):
// page calls through the bridge, which joins those queued for one pass into
// one script, beside the baseline of one runJavaScript per script.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QEventLoop>
#include <filesystem>
#include <memory>

#include "base/ponte.hpp"
#include "main/inicio.hpp"
#include "plataforma/qt/desktop_qt.hpp"
#include "plataforma/qt/janela_qt.hpp"
#include "plataforma/qt/pagina_qt.hpp"

namespace {

qt::JanelaQt* janela = nullptr;
ponte::Ponte* ponteBench = nullptr;

int contadorDaPagina() {
    int valor = -1;
    bool veio = false;
    // -1 until the test page has loaded and defined its counter.
    janela->pagina()->runJavaScript(QStringLiteral("typeof window.n === 'number' ? window.n : -1"), [&](const QVariant& v) {
        valor = v.toInt();
        veio = true;
    });
    while (!veio) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return valor;
}

void esperarContador(int alvo) {
    while (contadorDaPagina() != alvo) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_DespachadasJuntas(benchmark::State& estado) {
    const int n = static_cast<int>(estado.range(0));
    for (auto _ : estado) {
        janela->pagina()->runJavaScript(QStringLiteral("window.n = 0"));
        for (int i = 0; i < n; ++i) ponteBench->chamarPagina("window.n++");
        esperarContador(n);
    }
    estado.SetItemsProcessed(estado.iterations() * n);
}

void BM_UmRunJavaScriptPorScript(benchmark::State& estado) {
    const int n = static_cast<int>(estado.range(0));
    for (auto _ : estado) {
        janela->pagina()->runJavaScript(QStringLiteral("window.n = 0"));
        for (int i = 0; i < n; ++i) janela->pagina()->runJavaScript(QStringLiteral("window.n++"));
        esperarContador(n);
    }
    estado.SetItemsProcessed(estado.iterations() * n);
}

BENCHMARK(BM_DespachadasJuntas)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UmRunJavaScriptPorScript)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    char modelo[] = "/tmp/quorvintel-bench-XXXXXX";
    std::filesystem::path raiz = ::mkdtemp(modelo);
    qt::DesktopQt desktop(argc, argv, switchesNavegador);
    OpcoesJanela opcoes;
    opcoes.pastaPerfil = raiz / "WebView2";
    opcoes.switchesNavegador = switchesNavegador;
    auto j = desktop.criarJanela(opcoes);
    if (!j) return 1;
    janela = static_cast<qt::JanelaQt*>(j.get());
    ponte::Ponte p(*janela);
    ponteBench = &p;
    janela->definirHTML("<!doctype html><script>window.n = 0</script>");
    esperarContador(0);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    j.reset();
    std::error_code ec;  // the browser may still be writing there
    std::filesystem::remove_all(raiz, ec);
    return 0;
}
