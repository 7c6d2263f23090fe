#include "EsquinasContinuas.h"

#include <algorithm>

QPainterPath esquinasContinuas(const QRectF& r, qreal radio) {
    QPainterPath p;
    if (radio <= 0) {
        p.addRect(r);
        return p;
    }
    // One cubic per corner, tangent to both sides; its control points sit at 0.19 of the curve's reach from
    // the corner, which puts the curve's middle 0.30 × radio inside the corner (a circle's is 0.29).
    const qreal alcance = std::min({1.528 * radio, r.width() / 2, r.height() / 2});
    const qreal control = alcance * 0.19;
    const qreal x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
    p.moveTo(x0 + alcance, y0);
    p.lineTo(x1 - alcance, y0);
    p.cubicTo(x1 - control, y0, x1, y0 + control, x1, y0 + alcance);
    p.lineTo(x1, y1 - alcance);
    p.cubicTo(x1, y1 - control, x1 - control, y1, x1 - alcance, y1);
    p.lineTo(x0 + alcance, y1);
    p.cubicTo(x0 + control, y1, x0, y1 - control, x0, y1 - alcance);
    p.lineTo(x0, y0 + alcance);
    p.cubicTo(x0, y0 + control, x0 + control, y0, x0 + alcance, y0);
    p.closeSubpath();
    return p;
}
