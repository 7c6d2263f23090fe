/*
 * Date arithmetic for the month grid, with no state of its own: which days to show, their
 * headings, and a day and time turned into a moment that exists on the local clock.
 */
#include "CuadriculaMes.h"

#include "Plataforma/vistas/FechasLegibles.h"

QDate CuadriculaMes::inicioDeMes(const QDate& dia) {
    return QDate(dia.year(), dia.month(), 1);
}

QList<QDate> CuadriculaMes::diasVisibles(const QDate& mes, Qt::DayOfWeek primerDia) {
    const QDate primero = inicioDeMes(mes);
    const QDate fin = primero.addMonths(1);
    // Days to show before the 1st. If that is a Wednesday (3), a week from Monday (1) gives 2 and
    // one from Sunday (7) gives 3; adding 7 keeps the remainder from going negative.
    const int atras = (primero.dayOfWeek() - primerDia + 7) % 7;
    QList<QDate> dias;
    // Runs past the month's end until the last week is full.
    for (QDate d = primero.addDays(-atras); d < fin || dias.size() % 7 != 0; d = d.addDays(1))
        dias << d;
    return dias;
}

QStringList CuadriculaMes::simbolosSemana(Qt::DayOfWeek primerDia) {
    const QStringList nombres = FechasLegibles::diasSemanaCortos(); // Sunday first
    // Qt numbers Sunday 7, but it is at index 0 in nombres; Monday to Saturday match.
    const int k = primerDia == Qt::Sunday ? 0 : int(primerDia);
    QStringList titulos;
    for (int i = 0; i < 7; ++i) {
        QString n = nombres.at((k + i) % 7);
        n.remove(QLatin1Char('.'));
        QString capital;
        bool inicio = true;
        for (const QChar c : n) {
            capital += inicio ? c.toUpper() : c.toLower();
            inicio = c.isSpace();
        }
        titulos << capital;
    }
    return titulos;
}

QString CuadriculaMes::titulo(const QDate& mes) {
    return FechasLegibles::mesAnioTitulo(mes);
}

bool CuadriculaMes::delMes(const QDate& dia, const QDate& mes) {
    return dia.year() == mes.year() && dia.month() == mes.month();
}

std::optional<QDateTime> CuadriculaMes::aLaHora(const QDate& dia, const QTime& hora) {
    if (!dia.isValid() || !hora.isValid())
        return std::nullopt;
    const QDateTime directa(dia, hora);
    // A skipped time may come back invalid or shifted, so both parts are compared.
    if (directa.isValid() && directa.date() == dia && directa.time() == hora) {
        // A doubled wall time: Qt picks one of the two instants; prefer the earlier one.
        const QDateTime antes = directa.addSecs(-3600);
        if (antes.date() == dia && antes.time() == hora)
            return antes;
        return directa;
    }
    // Inside a gap: the first minute after it that exists.
    for (int m = 1; m <= 24 * 60; ++m) {
        // addSecs wraps at midnight; a smaller time means the day is used up. For 02:30 in a gap
        // from 02:00 to 03:00, the 30th step finds 03:00.
        const QTime t = hora.addSecs(m * 60);
        if (t < hora)
            break;
        const QDateTime c(dia, t);
        if (c.isValid() && c.date() == dia && c.time() == t)
            return c;
    }
    return std::nullopt;
}
