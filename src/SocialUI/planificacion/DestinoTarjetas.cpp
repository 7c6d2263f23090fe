/*
 * Filters the target widget's events so that a text drop reaches a callback and the hover flag
 * follows the drag, without subclassing the widget.
 */
#include "DestinoTarjetas.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

DestinoTarjetas::DestinoTarjetas(QWidget* objetivo, std::function<void(const QString&)> soltar)
    : QObject(objetivo), objetivo_(objetivo), soltar_(std::move(soltar)) {
    objetivo->setAcceptDrops(true);
    // The target is also this object's parent, so the filter is deleted with the widget it
    // watches.
    objetivo->installEventFilter(this);
}

void DestinoTarjetas::setEncima(bool encima) {
    if (encima_ == encima)
        return;
    encima_ = encima;
    objetivo_->update();
}

bool DestinoTarjetas::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto != objetivo_)
        return false;
    switch (evento->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(evento);
        if (!e->mimeData()->hasText()) {
            // Ignored but still reported as handled, which keeps the widget's own handlers from
            // seeing it.
            e->ignore();
            return true;
        }
        e->acceptProposedAction();
        setEncima(true);
        return true;
    }
    case QEvent::DragLeave:
        setEncima(false);
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(evento);
        // A drop arrives without a DragLeave, so the highlight has to end here.
        setEncima(false);
        if (!e->mimeData()->hasText()) {
            e->ignore();
            return true;
        }
        e->acceptProposedAction();
        soltar_(e->mimeData()->text());
        return true;
    }
    default:
        return false;
    }
}
