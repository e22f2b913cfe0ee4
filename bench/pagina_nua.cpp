// The anchor of the start-up and idle benchmarks: the barest Qt WebEngine
// program, one window with one web view painting an almost blank page.
#include <QApplication>
#include <QWebEngineView>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWebEngineView vista;
    vista.resize(1000, 640);
    vista.setHtml(QStringLiteral("<!doctype html><html><body style=\"margin:0;background:#1b1410;color:#eee\">"
                                 "<p>.</p></body></html>"));
    vista.show();
    return app.exec();
}
