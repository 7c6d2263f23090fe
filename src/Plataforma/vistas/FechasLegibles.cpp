/*
 * Builds Spanish date texts from one fixed locale, the longer templates on top of the shorter
 * ones, and phrases the distance between two moments. The relative phrases count elapsed seconds
 * in fixed-size units, from minutes up to years, and not calendar boundaries.
 */
#include "FechasLegibles.h"

namespace {

QString contar(qint64 n, const char* uno, const char* varios) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? uno : varios));
}

QString horaSinCeros(const QLocale& l, const QTime& t) {
    // The locale's hour cycle, with the hour in default digits (no leading zero).
    QString patron = l.timeFormat(QLocale::ShortFormat);
    // Only the doubled hour letters are shortened, so a pattern "HH:mm" turns 09:05 into "9:05";
    // minutes keep their zero.
    patron.replace(QStringLiteral("HH"), QStringLiteral("H"))
        .replace(QStringLiteral("hh"), QStringLiteral("h"));
    return l.toString(t, patron);
}

} // namespace

QLocale FechasLegibles::locale() {
    return QLocale(QLocale::Spanish, QLocale::Mexico);
}

QString FechasLegibles::diaMes(const QDate& dia) {
    const QLocale l = locale();
    return QStringLiteral("%1 %2").arg(dia.day()).arg(l.monthName(dia.month(), QLocale::ShortFormat));
}

QString FechasLegibles::diaMesHora(const QDateTime& momento) {
    // Converted before the split, so that day and hour both belong to the local zone.
    const QDateTime local = momento.toLocalTime();
    return QStringLiteral("%1, %2").arg(diaMes(local.date()), horaSinCeros(locale(), local.time()));
}

QString FechasLegibles::mesAnio(const QDate& dia) {
    return QStringLiteral("%1 de %2")
        .arg(locale().monthName(dia.month(), QLocale::LongFormat))
        .arg(dia.year());
}

QString FechasLegibles::mesAnioTitulo(const QDate& dia) {
    QString t = mesAnio(dia);
    if (!t.isEmpty())
        t[0] = t[0].toUpper();
    return t;
}

QString FechasLegibles::diaMesCortoAnio(const QDate& dia) {
    return QStringLiteral("%1 %2").arg(diaMes(dia)).arg(dia.year());
}

QString FechasLegibles::diaMesAnio(const QDate& dia) {
    return QStringLiteral("%1 de %2").arg(dia.day()).arg(mesAnio(dia));
}

QStringList FechasLegibles::diasSemanaCortos() {
    const QLocale l = locale();
    QStringList nombres;
    // Qt numbers Monday 1 and Sunday 7, so Sunday goes in ahead of the loop.
    nombres << l.dayName(Qt::Sunday, QLocale::ShortFormat);
    for (int d = Qt::Monday; d <= Qt::Saturday; ++d)
        nombres << l.dayName(d, QLocale::ShortFormat);
    return nombres;
}

QString FechasLegibles::relativa(const QDateTime& fecha, const QDateTime& ahora) {
    // Positive when `fecha` lies ahead. An invalid date on either side gives 0, which reads as
    // "ahora".
    const qint64 dif = ahora.secsTo(fecha);
    const bool futuro = dif > 0;
    const qint64 s = dif < 0 ? -dif : dif;
    auto frase = [futuro](const QString& cantidad) {
        return futuro ? QStringLiteral("dentro de ") + cantidad : QStringLiteral("hace ") + cantidad;
    };
    constexpr qint64 minuto = 60, hora = 3600, dia = 86400;
    if (s < minuto)
        return QStringLiteral("ahora");
    if (s < hora)
        return frase(contar(s / minuto, "minuto", "minutos"));
    if (s < dia)
        return frase(contar(s / hora, "hora", "horas"));
    if (s < 7 * dia) {
        // Whole 24-hour spans, rounded down: 47 hours ago gives 1, "ayer", while 23 hours ago
        // stays "hace 23 horas" even if the date has changed.
        const qint64 n = s / dia;
        if (n == 1)
            return futuro ? QStringLiteral("mañana") : QStringLiteral("ayer");
        if (n == 2)
            return futuro ? QStringLiteral("pasado mañana") : QStringLiteral("anteayer");
        return frase(contar(n, "día", "días"));
    }
    if (s < 30 * dia) {
        // From 7 to 29 days: 13 days give 1, the single-week phrase, and 29 give 4.
        const qint64 n = s / (7 * dia);
        if (n == 1)
            return futuro ? QStringLiteral("la próxima semana") : QStringLiteral("la semana pasada");
        return frase(contar(n, "semana", "semanas"));
    }
    if (s < 365 * dia) {
        // Months are 30 days long, so 364 days give 12, "hace 12 meses"; the year starts at 365.
        const qint64 n = qMax<qint64>(1, s / (30 * dia));
        if (n == 1)
            return futuro ? QStringLiteral("el próximo mes") : QStringLiteral("el mes pasado");
        return frase(contar(n, "mes", "meses"));
    }
    // Leap days are not counted: 729 days still give 1, and 730 give 2.
    const qint64 n = s / (365 * dia);
    if (n == 1)
        return futuro ? QStringLiteral("el próximo año") : QStringLiteral("el año pasado");
    return frase(contar(n, "año", "años"));
}
