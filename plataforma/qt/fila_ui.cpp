#include "plataforma/qt/fila_ui.hpp"

#include <QMetaObject>

namespace qt {

FilaUi::FilaUi(QObject* contexto, std::function<void()> drenar)
    : contexto_(contexto), drenar_(std::move(drenar)) {}

void FilaUi::colocar(Trabalho t) {
    {
        std::lock_guard l(m_);
        fila_.push_back(std::move(t));
        if (agendada_) return;
        agendada_ = true;
    }
    // One posted event per pass, however much work arrives before it runs.
    QMetaObject::invokeMethod(contexto_, [this] { drenar_(); }, Qt::QueuedConnection);
}

std::deque<FilaUi::Trabalho> FilaUi::tirarTudo() {
    std::lock_guard l(m_);
    agendada_ = false;
    return std::exchange(fila_, {});
}

}  // namespace qt
