/*
 * Trims and tests form text through esEspacio, so both agree on what is blank.
 */
#include "Recorte.h"

namespace Recorte {

// The tab needs its own test because Unicode classes it as a control character.
bool esEspacio(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString recortar(const QString& texto) {
    qsizetype inicio = 0;
    qsizetype fin = texto.size();
    while (inicio < fin && esEspacio(texto.at(inicio)))
        ++inicio;
    while (fin > inicio && esEspacio(texto.at(fin - 1)))
        --fin;
    return texto.mid(inicio, fin - inicio);
}

bool tieneTexto(const QString& texto) {
    for (const QChar c : texto)
        if (!esEspacio(c))
            return true;
    return false;
}

} // namespace Recorte
