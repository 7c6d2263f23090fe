#pragma once

#include <QChar>
#include <QString>

// What the forms count as blank: spaces of any kind (Unicode's space separators, so NBSP and U+3000 too) and
// tabs. Line breaks and zero-width characters are text.
namespace Recorte {
bool esEspacio(QChar c);
// `texto` without the blanks at either end.
QString recortar(const QString& texto);
// True when `texto` holds something other than blanks.
bool tieneTexto(const QString& texto);
} // namespace Recorte
