#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;

// The four-coloured G of the Google button, drawn into whatever area it is given.
class LogoG : public QWidget {
    Q_OBJECT
public:
    explicit LogoG(QWidget* parent = nullptr);

    // Draws the mark into `area`: a ring of four arcs and the blue bar, centred on the area's smaller side.
    static void pintar(QPainter& p, const QRectF& area);

protected:
    void paintEvent(QPaintEvent*) override;
};
