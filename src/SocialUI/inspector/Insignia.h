#pragma once

#include "Plataforma/vistas/Apariencia.h"

#include <QIcon>
#include <QWidget>

// A short text in a colour, at semibold weight, on a capsule of the same colour at opacity 0.18; or, without
// capsule, a coloured label with an optional symbol in front.
class Insignia : public QWidget {
    Q_OBJECT
public:
    Insignia(const QString& texto, Apariencia::Color color, Apariencia::Texto estilo, int margenX,
             int margenY, QWidget* parent = nullptr);
    // A label without capsule: symbol and text in the colour.
    static Insignia* sinCapsula(const QString& texto, const QString& simbolo, Apariencia::Color color,
                                Apariencia::Texto estilo, QWidget* parent = nullptr);

    QString texto() const { return texto_; }
    Apariencia::Color color() const { return color_; }
    bool conCapsula() const { return capsula_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString texto_;
    QString simbolo_;
    Apariencia::Color color_;
    int margenX_;
    int margenY_;
    bool capsula_ = true;
};
