#pragma once

#include "SocialCore/ColorProyecto.h"

#include <QStringList>
#include <QWidget>

class QToolButton;

// The look picker: the 22 symbols a project may carry, in two rows of 11, and the 12 project colours. It
// edits two values its owner holds and knows nothing of projects or saving; `elegido` tells the owner.
class EleccionAspecto : public QWidget {
    Q_OBJECT
public:
    explicit EleccionAspecto(QWidget* parent = nullptr);

    static const QStringList& simbolos();

    const QString& simbolo() const { return simbolo_; }
    ColorProyecto color() const { return color_; }
    // Shows these values (the owner's), without telling anyone.
    void mostrar(const QString& simbolo, ColorProyecto color);

    QToolButton* botonSimbolo(const QString& simbolo) const;
    QToolButton* botonColor(ColorProyecto color) const;
    // Whether the symbol's button is drawn as the chosen one.
    bool marcado(const QString& simbolo) const;

signals:
    void elegido();

private:
    void pintar();

    QString simbolo_;
    ColorProyecto color_ = ColorProyecto::naranja;
    QList<QToolButton*> botonesSimbolo_;
    QList<QToolButton*> botonesColor_;
};
