#pragma once
// Work handed to the UI thread from any thread. Everything queued before a
// pass starts runs in that pass, in the order queued; work queued while a
// pass runs waits for the next one.
#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace qt {

class FilaUi {
public:
    using Trabalho = std::function<void()>;

    // `drenar` runs on `contexto`'s thread each time work is waiting.
    FilaUi(QObject* contexto, std::function<void()> drenar);

    void colocar(Trabalho t);  // any thread
    std::deque<Trabalho> tirarTudo();  // UI thread, from `drenar`

private:
    QObject* contexto_;
    std::function<void()> drenar_;
    std::mutex m_;
    std::deque<Trabalho> fila_;
    bool agendada_ = false;
};

}  // namespace qt
