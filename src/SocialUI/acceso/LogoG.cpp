/*
 * Paints the G mark as a stroked ring of four coloured arcs plus a bar. The widget only forwards
 * its rect to the static pintar(), which also works on any other painter and leaves that painter's
 * state as it found it.
 */
#include "LogoG.h"

#include <QPainter>

LogoG::LogoG(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logoG"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void LogoG::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintar(p, rect());
}

void LogoG::pintar(QPainter& p, const QRectF& area) {
    struct Arco {
        qreal desde, hasta;
        QColor color;
    };
    const QColor azul = QColor::fromRgbF(0.26f, 0.52f, 0.96f);
    // Angles grow clockwise on screen, from 3 o'clock.
    const Arco arcos[] = {{-40, 45, azul},
                          {45, 135, QColor::fromRgbF(0.20f, 0.66f, 0.33f)},
                          {135, 210, QColor::fromRgbF(0.98f, 0.74f, 0.02f)},
                          {210, 320, QColor::fromRgbF(0.92f, 0.26f, 0.21f)}};
    const qreal r = qMin(area.width(), area.height()) / 2;
    const QPointF c = area.center();
    // The pen straddles its path, so the path is pulled in by half the stroke to keep the outer
    // edge at r. For a 15 by 15 area, r is 7.5, t 2.85 and anillo 6.075.
    const qreal t = 0.38 * r;
    const qreal anillo = r - t / 2;
    const QRectF caja(c.x() - anillo, c.y() - anillo, 2 * anillo, 2 * anillo);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // Flat caps end each arc at its exact angle. Blue, from -40 to 45, becomes start 640 and span
    // -1360 in Qt's sixteenths of a degree.
    for (const Arco& a : arcos) {
        QPen pluma(a.color, t, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pluma.setMiterLimit(10);
        p.setPen(pluma);
        // Qt's angles turn counter-clockwise: the clockwise run from `desde` to `hasta` is a negative span.
        p.drawArc(caja, qRound(-a.desde * 16), qRound(-(a.hasta - a.desde) * 16));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(azul);
    p.drawRect(QRectF(c.x(), c.y() - t / 2, r, t));
    p.restore();
}
