#include "EtiquetaSeleccionable.h"

#include <QEvent>

EtiquetaSeleccionable::EtiquetaSeleccionable(Qt::TextInteractionFlags flags, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(flags);
}

void EtiquetaSeleccionable::alDia() const {
    Clave ahora{text(),      font(),       contentsMargins(),      margin(),     indent(),      wordWrap(),
                alignment(), textFormat(), textInteractionFlags(), sizePolicy(), maximumWidth()};
    if (!(ahora == clave_)) {
        clave_ = std::move(ahora);
        altos_.clear();
        sugerido_.reset();
        minimo_.reset();
    }
}

int EtiquetaSeleccionable::heightForWidth(int ancho) const {
    alDia();
    for (const Alto& a : altos_) {
        if (a.ancho == ancho) {
            return a.alto;
        }
    }
    const int alto = QLabel::heightForWidth(ancho);
    // The oldest width makes room: a list asks at most a handful of widths in turn.
    if (altos_.size() == altos_.capacity()) {
        altos_.remove(0);
    }
    altos_.append({ancho, alto});
    return alto;
}

QSize EtiquetaSeleccionable::sizeHint() const {
    alDia();
    if (!sugerido_) {
        sugerido_ = QLabel::sizeHint();
    }
    return *sugerido_;
}

QSize EtiquetaSeleccionable::minimumSizeHint() const {
    alDia();
    if (!minimo_) {
        minimo_ = QLabel::minimumSizeHint();
    }
    return *minimo_;
}

void EtiquetaSeleccionable::changeEvent(QEvent* e) {
    // Style, size policy or anything else that may change how the text is laid out: work it out again.
    altos_.clear();
    sugerido_.reset();
    minimo_.reset();
    QLabel::changeEvent(e);
}
