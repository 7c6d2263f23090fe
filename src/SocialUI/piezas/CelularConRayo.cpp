#include "CelularConRayo.h"

#include "EsquinasContinuas.h"

#include <QPainter>

namespace {
// A filled bolt in its unit box, as the bold symbol draws it: the upper stroke leans right, the lower one
// ends in a point at the bottom left.
constexpr QPointF puntasRayo[] = {{0.56, 0.00}, {0.00, 0.60}, {0.44, 0.60}, {0.32, 1.00},
                                  {1.00, 0.40}, {0.56, 0.40}, {0.76, 0.00}};
// The glyph's ink against its type size.
constexpr qreal altoDelTipo = 0.86;
constexpr qreal anchoDelAlto = 0.62;
} // namespace

QRectF CelularConRayo::cuerpo() const {
    return QRectF(-0.20 * t_, -0.32 * t_, 0.40 * t_, 0.64 * t_);
}

QRectF CelularConRayo::auricular() const {
    const QSizeF s(0.10 * t_, 0.028 * t_);
    return QRectF(QPointF(-s.width() / 2, -0.25 * t_ - s.height() / 2), s);
}

QRectF CelularConRayo::cajaRayo() const {
    const qreal alto = altoDelTipo * 0.27 * t_;
    const qreal ancho = anchoDelAlto * alto;
    return QRectF(-ancho / 2, 0.015 * t_ - alto / 2, ancho, alto);
}

QPainterPath CelularConRayo::rayo() const {
    const QRectF caja = cajaRayo();
    QPolygonF poligono;
    for (const QPointF& q : puntasRayo)
        poligono << QPointF(caja.left() + q.x() * caja.width(), caja.top() + q.y() * caja.height());
    QPainterPath p;
    p.addPolygon(poligono);
    p.closeSubpath();
    return p;
}

void CelularConRayo::pintar(QPainter& p, QPointF centro) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(centro);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The outline lies inside the body's box: the ring between the outer shape and the shape inset by the
    // line.
    const qreal g = grosorLinea();
    QPainterPath anillo = esquinasContinuas(cuerpo(), radioCuerpo());
    anillo.addPath(esquinasContinuas(cuerpo().adjusted(g, g, -g, -g), radioCuerpo() - g));
    anillo.setFillRule(Qt::OddEvenFill);
    p.drawPath(anillo);
    const QRectF a = auricular();
    p.drawRoundedRect(a, a.height() / 2, a.height() / 2);
    p.drawPath(rayo());
    p.restore();
}
