#pragma once

#include "Plataforma/vistas/Apariencia.h"

#include <QLabel>

// Labels of the assistant screens. Data from people and the model is always plain text: a label left to
// guess would render a member's "<img …>" as markup.
QLabel* etiqueta(const QString& texto, Apariencia::Texto estilo = Apariencia::Texto::cuerpo,
                 QFont::Weight peso = QFont::Normal, std::optional<Apariencia::Color> color = std::nullopt);
// The same on one line that ends in "…" at the label's own width (titles, names, the guide's footer).
QLabel* lineaRecortada(const QString& texto, Apariencia::Texto estilo = Apariencia::Texto::cuerpo,
                       QFont::Weight peso = QFont::Normal,
                       std::optional<Apariencia::Color> color = std::nullopt);
// A symbol's picture in one colour.
QPixmap simboloTenido(const QString& nombre, int lado, const QColor& color, qreal escala);
// A small symbol as a label, tinted with one colour.
QLabel* simbolo(const QString& nombre, int lado, std::optional<Apariencia::Color> color = std::nullopt);
// A small busy indicator for a wait on the model or the backend.
QWidget* progreso();
// Sets a label's text only when it changed (a reload repeats most texts); a line that is cut, its whole text;
// any other, with its long words breakable anywhere.
void ponerTexto(QLabel* l, const QString& texto);
