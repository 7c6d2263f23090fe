#pragma once

#include "Plataforma/vistas/Apariencia.h"

#include <QString>
#include <optional>

class QAbstractButton;
class QToolButton;

// What a push button does, shown by how it is drawn: filled in the accent colour for a screen's main action,
// red text for one that takes something away, accent text without a frame for a link, and no frame at all
// for the small tools inside a row. The colours follow the palette, light or dark, also when it changes.
enum class RolBoton { normal, prominente, destructivo, enlace, sinBorde };

struct AspectoRol {
    // Prominent: the fill; link and borderless: the text and the symbol. Empty: the role's own colour.
    std::optional<Apariencia::Color> color = std::nullopt;
    // A named symbol drawn in the text's colour as the button's icon, redrawn when the palette changes.
    QString simbolo = {};
    // Prominent only: the small control of a card, the regular one, or the large one of a form's main action.
    enum class Tamano { pequeno, normal, grande } tamano = Tamano::normal;
};

void darRol(QAbstractButton* boton, RolBoton rol, const AspectoRol& aspecto = {});
// The role given to the button (normal when none was).
RolBoton rolDe(const QAbstractButton* boton);

// A borderless button that shows only `simbolo`, drawn in the secondary colour like the other small tools of
// a row and redrawn when the palette changes: the buttons that remove a row or a date.
QToolButton* botonSimbolo(const QString& simbolo, const QString& nombre);
