#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// Named symbols of the interface ("lightbulb", "calendar", …) mapped to icons of the Breeze icon set,
// installed by the system's package, or to a few drawings of our own where Breeze has nothing that
// shows the idea. Project symbols are user data, so unknown names get a fallback.
class Simbolos {
public:
    // Points Qt at the installed icon themes; the light or dark variant follows the palette.
    static void instalarTema();

    static QIcon icono(const QString& nombre);
    // The symbol in one colour, as a square picture `lado` pixels wide at the given pixel ratio.
    static QPixmap tenido(const QString& nombre, int lado, const QColor& color, qreal escala = 1.0);
    // The theme icon name a symbol resolves to, the resource path of our own drawing (":/simbolos/…"),
    // or empty when the symbol is unknown.
    static QString nombreEnTema(const QString& nombre);
    static QStringList conocidos();
    // The symbols a project may carry, in the order the look picker offers them.
    static const QStringList& deProyecto();

private:
    static QIcon buscar(const QString& nombre);
};
