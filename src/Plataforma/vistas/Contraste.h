#pragma once

#include <QColor>
#include <QList>
#include <QPalette>

// Contrast as people with low vision need it (the WCAG ratio of relative luminances, 1 to 21): text reads
// at 4.5 against what it is drawn on, a selected state stands out at 3 from the unselected one.
namespace Contraste {

inline constexpr qreal kTexto = 4.5;
inline constexpr qreal kEstado = 3.0;
// What a colour made for text is moved to reach: above the least, since the thin strokes of a small text
// cover few whole pixels and their edges blend into the background.
inline constexpr qreal kTextoTrazado = kTexto * 1.12;

// Relative luminance of the opaque colour `c` (0 black, 1 white).
qreal luminancia(const QColor& c);
// `c` laid over the opaque `fondo` by its alpha.
QColor sobre(const QColor& c, const QColor& fondo);
// The ratio between `c` (laid over `fondo` when translucent) and `fondo`.
qreal razon(const QColor& c, const QColor& fondo);

// `c` when it reaches `minimo` against each of `fondos`; else the colour nearest to it on its way to black
// or to white (whichever reads better) that does, or that end itself when none does. Opaque when changed.
QColor legible(const QColor& c, const QList<QColor>& fondos, qreal minimo = kTexto);

// The pair of colours a selected control is drawn in (fill and text), from the palette's highlight and the
// fill of the unselected control beside it: the fill stands out from `sinElegir` at kEstado (with a margin
// for a gradient's rows, which the unselected fill may be) and its text
// reads on it at kTexto, keeping the highlighted text's colour where a change of fill alone does both.
struct Elegido {
    QColor fondo;
    QColor texto;
};
Elegido elegido(const QPalette& p, const QColor& sinElegir);

// `p` with each text role that does not read on its background moved until it does (the placeholder and the
// text against the field's base, the window, which the borderless fields show through, and `superficies`,
// the colours of the application's own that fields are drawn on), and the highlight moved until a selected
// row stands out from the others. What already reads is left as it is.
QPalette legible(QPalette p, const QList<QColor>& superficies = {});

} // namespace Contraste
