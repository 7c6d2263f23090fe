#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// The named colours and text styles of the interface, one table for the light and one for the dark
// palette. Sizes are in the window's logical pixels (the points of the layouts).
class Apariencia {
public:
    enum class Color {
        rojo,
        naranja,
        amarillo,
        verde,
        menta,
        cian,
        azul,
        indigo,
        morado,
        rosa,
        marron,
        gris,
        teal,
        acento,
        primario, // text and strokes at full strength; views apply their own opacity
        secundario,
        terciario,
        fondoVentana,
    };
    enum class Texto { titulo, titulo2, titulo3, encabezado, cuerpo, callout, caption, caption2 };

    // Whether the application's palette is dark (read at each call; the palette may change at run time).
    static bool oscuro();
    static QColor color(Color c);
    static QColor color(Color c, bool oscuro);
    static QColor color(Color c, qreal opacidad);
    static QFont fuente(Texto t, QFont::Weight peso = QFont::Normal);
    static int tamano(Texto t);
    // Paints a widget's text (a label's) in one of the named colours.
    static void colorearTexto(QWidget* w, Color c);
    // `f`, or the same size in the fixed-width face when its digits are not all equally wide: numbers that
    // change or stand in a column keep their place.
    static QFont cifrasIguales(const QFont& f);
    // A font of an explicit size (e.g. a symbol label), on the interface's family.
    static QFont fuentePx(qreal tamano, QFont::Weight peso = QFont::Normal);
};
