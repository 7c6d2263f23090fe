/*
 * Finds the width a date format can need by formatting one sample date per month and measuring
 * each with every digit replaced by the font's widest.
 */
#include "CampoFecha.h"

#include <QDateTime>
#include <QFontMetricsF>

qreal anchoFormato(const QString& formato, const QLocale& locale, const QFont& fuente) {
    const QFontMetricsF fm(fuente);
    QChar ancha = u'0';
    for (char16_t c = u'1'; c <= u'9'; ++c) {
        if (fm.horizontalAdvance(QChar(c)) > fm.horizontalAdvance(ancha)) {
            ancha = QChar(c);
        }
    }
    qreal ancho = 0;
    // Two-digit days and hours: every numeric section at its longest.
    for (int mes = 1; mes <= 12; ++mes) {
        QString texto = locale.toString(QDateTime(QDate(2000, mes, 10), QTime(10, 10)), formato);
        for (QChar& c : texto) {
            // If 8 is the widest digit, "10/05/2000" is measured as "88/88/8888".
            if (c.isDigit()) {
                c = ancha;
            }
        }
        ancho = qMax(ancho, fm.horizontalAdvance(texto));
    }
    return ancho;
}
