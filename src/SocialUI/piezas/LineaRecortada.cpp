#include "LineaRecortada.h"

#include <QFontMetricsF>
#include <QtMath>

LineaRecortada::LineaRecortada(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void LineaRecortada::fijar(const QString& texto, bool enlace) {
    if (texto == texto_ && enlace == enlace_ && !text().isNull())
        return;
    texto_ = texto;
    enlace_ = enlace;
    updateGeometry();
    recortar();
}

QSize LineaRecortada::sizeHint() const {
    // The whole text's width, whatever part of it shows now.
    const int margen = 2 * margin() + contentsMargins().left() + contentsMargins().right();
    // Measured in fractions and rounded up: a whole-pixel width a hair short of the text would cut it.
    const int ancho = qCeil(QFontMetricsF(font()).horizontalAdvance(texto_)) + 1;
    return {ancho + margen + (enlace_ ? 1 : 0), QLabel::sizeHint().height()};
}

QSize LineaRecortada::minimumSizeHint() const {
    // Any width will do: the text is cut to it.
    return {0, QLabel::minimumSizeHint().height()};
}

void LineaRecortada::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    recortar();
}

void LineaRecortada::showEvent(QShowEvent* e) {
    QLabel::showEvent(e);
    recortar();
}

void LineaRecortada::recortar() {
    // Until it is laid out on screen the label has no width of its own to cut to.
    const int ancho = qMax(0, contentsRect().width() - 2 * margin() - (enlace_ ? 1 : 0));
    const QString corto = isVisible() ? fontMetrics().elidedText(texto_, Qt::ElideRight, ancho) : texto_;
    if (enlace_) {
        setTextFormat(Qt::RichText);
        setText(QStringLiteral("<a href=\"#\">%1</a>").arg(corto.toHtmlEscaped()));
    } else {
        setTextFormat(Qt::PlainText);
        setText(corto.isNull() ? QStringLiteral("") : corto);
    }
}
