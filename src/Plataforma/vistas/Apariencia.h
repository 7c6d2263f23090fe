#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>

class QObject;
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
    // `c` as the colour of a text drawn on the interface's backgrounds (the palette's window and base, its
    // own window colour and the faint tints over them): itself where it reads on each, else moved until it
    // does.
    static QColor legible(const QColor& c);
    static QFont fuente(Texto t, QFont::Weight peso = QFont::Normal);
    static int tamano(Texto t);
    // Paints a widget's text (a label's) in one of the named colours, in the palette of the moment.
    static void colorearTexto(QWidget* w, Color c);
    // Runs `aplicar` now and again whenever the application's palette changes (the system turning dark or
    // light), for as long as `w` lives: for what a widget bakes from the named colours, a style sheet or a
    // tinted symbol. A later call with the same `clave` on the same widget replaces the earlier one.
    static void seguirPaleta(QWidget* w, const QString& clave, std::function<void()> aplicar);
    // Once per application: the application's palette, now and whenever it changes, is made to read
    // (Contraste::legible: a desktop's colour scheme may leave roles, the placeholder's among them, at the
    // light defaults); and widgets with a style sheet of their own, which take the palette as it was when
    // the sheet was applied, have their sheets applied again.
    static void seguirSistema();
    // Runs `hacer` at once whenever the application's palette changes, before the widgets' own updates, for
    // as long as `dueno` lives (what they read from, such as the icon theme). Same `clave` on `dueno`:
    // replaces.
    static void alCambiarPaleta(QObject* dueno, const QString& clave, std::function<void()> hacer);
    // `f`, or the same size in the fixed-width face when its digits are not all equally wide: numbers that
    // change or stand in a column keep their place.
    static QFont cifrasIguales(const QFont& f);
    // A font of an explicit size (e.g. a symbol label), on the interface's family.
    static QFont fuentePx(qreal tamano, QFont::Weight peso = QFont::Normal);
};
