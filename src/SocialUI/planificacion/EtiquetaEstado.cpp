/*
 * Paints a state's dot and its name by hand. The size hint and the painting use the same two
 * constants, so the text starts where the hint left room for it.
 */
#include "EtiquetaEstado.h"

#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/piezas/Colores.h"

#include <QPainter>

namespace {
constexpr int kPunto = 7;
constexpr int kEspacio = 4;
} // namespace

EtiquetaEstado::EtiquetaEstado(EstadoPub estado, QWidget* parent) : QWidget(parent), estado_(estado) {
    setObjectName(QStringLiteral("etiquetaEstado"));
    setFont(Apariencia::fuente(Apariencia::Texto::caption));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString EtiquetaEstado::texto() const {
    return nombre(estado_);
}

QColor EtiquetaEstado::colorPunto() const {
    return Apariencia::color(colorDe(estado_));
}

QSize EtiquetaEstado::sizeHint() const {
    const QFontMetrics fm(font());
    // A name 40 pixels wide asks for 7 + 4 + 40 + 1 = 52 pixels.
    return {kPunto + kEspacio + fm.horizontalAdvance(texto()) + 1, qMax(kPunto, fm.height())};
}

void EtiquetaEstado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colorPunto());
    // Divided as floating point: in a height of 16 the dot starts at 4.5, exactly centred.
    p.drawEllipse(QRectF(0, (height() - kPunto) / 2.0, kPunto, kPunto));
    p.setPen(Apariencia::color(Apariencia::Color::secundario));
    p.drawText(QRect(kPunto + kEspacio, 0, width() - kPunto - kEspacio, height()),
               Qt::AlignVCenter | Qt::AlignLeft, texto());
}
