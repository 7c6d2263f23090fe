#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

// The icon's foreground: the white outline of a phone with its earpiece and a lightning bolt. Every measure
// is a fraction of the side `tamano` of the icon it sits on; the geometry is relative to the icon's centre.
// It belongs to IconoApp, which the sign-in screen and the application both draw.
class CelularConRayo {
public:
    explicit CelularConRayo(qreal tamano) : t_(tamano) {}

    // The phone's outer edge: 0.40 × 0.64 of the side, centred.
    QRectF cuerpo() const;
    qreal radioCuerpo() const { return 0.085 * t_; }
    qreal grosorLinea() const { return 0.042 * t_; }
    // The capsule 0.10 × 0.028, its centre 0.25 above the icon's.
    QRectF auricular() const;
    // The bolt's box: the glyph of a bold 0.27 type, its centre 0.015 below the icon's.
    QRectF cajaRayo() const;
    QPainterPath rayo() const;

    // Paints the three layers in white around `centro`.
    void pintar(QPainter& p, QPointF centro) const;

private:
    qreal t_;
};
