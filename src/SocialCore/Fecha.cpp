#include "SocialCore/Fecha.h"

#include <QList>
#include <QTimeZone>
#include <algorithm>
#include <limits>

namespace {
constexpr qint64 msPorDia = 86'400'000;
constexpr qint64 diaJulianoDe1970 = 2'440'588;

// The text of a date as UTF-16 or as ASCII bytes straight from a row: one parser for both.
char16_t en(QStringView s, qsizetype i) {
    return s[i].unicode();
}

char16_t en(QLatin1StringView s, qsizetype i) {
    return char16_t(static_cast<unsigned char>(s[i].toLatin1()));
}

// `n` ASCII digits at `pos`, or -1.
template <typename S> int digitos(S s, qsizetype pos, int n) {
    if (pos + n > s.size())
        return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = en(s, pos + i);
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

template <typename S> std::optional<QDate> leerDia(S s) {
    if (s.size() < 10 || en(s, 4) != u'-' || en(s, 7) != u'-')
        return std::nullopt;
    const int y = digitos(s, 0, 4), m = digitos(s, 5, 2), d = digitos(s, 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return std::nullopt;
    const QDate dia(y, m, d);
    if (!dia.isValid())
        return std::nullopt;
    return dia;
}

// The zone designator: "Z", "+HH:MM", "+HHMM" or "+HH" (either sign), as seconds east of UTC.
template <typename S> std::optional<int> leerZona(S s) {
    if (s.size() == 1 && en(s, 0) == u'Z')
        return 0;
    if (s.size() < 3 || (en(s, 0) != u'+' && en(s, 0) != u'-'))
        return std::nullopt;
    const int signo = en(s, 0) == u'+' ? 1 : -1;
    const int h = digitos(s, 1, 2);
    int m = 0;
    if (s.size() == 6 && en(s, 3) == u':')
        m = digitos(s, 4, 2);
    else if (s.size() == 5)
        m = digitos(s, 3, 2);
    else if (s.size() != 3)
        return std::nullopt;
    if (h < 0 || h > 23 || m < 0 || m > 59)
        return std::nullopt;
    return signo * (h * 3600 + m * 60);
}

// A wall-clock time counted in milliseconds as if it were UTC; none unless it stays two days inside the
// 64-bit range, so that adding any zone offset to it cannot overflow.
std::optional<qint64> paredEnMs(QDate dia, QTime hora) {
    if (!dia.isValid() || !hora.isValid())
        return std::nullopt;
    qint64 r = 0;
    if (__builtin_mul_overflow(dia.toJulianDay() - diaJulianoDe1970, msPorDia, &r) ||
        __builtin_add_overflow(r, qint64(hora.msecsSinceStartOfDay()), &r) ||
        r > std::numeric_limits<qint64>::max() - 2 * msPorDia ||
        r < std::numeric_limits<qint64>::min() + 2 * msPorDia)
        return std::nullopt;
    return r;
}

// "yyyy-MM-ddTHH:mm:ss", an optional fraction of 1 to 6 digits (read to the millisecond), and a zone.
template <typename S> std::optional<QDateTime> leerMomento(S s) {
    const auto dia = leerDia(s);
    if (!dia || s.size() < 20 || en(s, 10) != u'T' || en(s, 13) != u':' || en(s, 16) != u':')
        return std::nullopt;
    const int h = digitos(s, 11, 2), mi = digitos(s, 14, 2), se = digitos(s, 17, 2);
    if (h < 0 || mi < 0 || se < 0)
        return std::nullopt;
    qsizetype pos = 19;
    int ms = 0;
    if (en(s, pos) == u'.') {
        const qsizetype inicio = ++pos;
        while (pos < s.size() && en(s, pos) >= u'0' && en(s, pos) <= u'9')
            ++pos;
        const qsizetype n = pos - inicio;
        if (n < 1 || n > 6)
            return std::nullopt;
        for (qsizetype i = 0; i < 3; ++i)
            ms = ms * 10 + (i < n ? en(s, inicio + i) - u'0' : 0);
    }
    const auto zona = leerZona(s.sliced(pos));
    const QTime hora(h, mi, se, ms);
    if (!zona || !hora.isValid())
        return std::nullopt;
    const auto pared = paredEnMs(*dia, hora);
    if (!pared)
        return std::nullopt;
    // Kept as a UTC instant: a load reads tens of thousands of them on several threads, and a value bound to
    // a zone takes a lock inside Qt for every one. Views turn it into local time where they show it.
    return QDateTime::fromMSecsSinceEpoch(*pared - qint64(*zona) * 1000, Qt::UTC);
}

template <typename S> std::optional<QDateTime> leerTexto(S s) {
    if (s.isEmpty())
        return std::nullopt;
    if (s.size() == 10) {
        const auto dia = leerDia(s);
        if (!dia)
            return std::nullopt;
        const QDateTime inicio = dia->startOfDay(Fecha::zonaDeDias());
        if (!inicio.isValid())
            return std::nullopt;
        return inicio;
    }
    return leerMomento(s);
}

QString numeros(const QDate& d) {
    return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}
} // namespace

QTimeZone Fecha::zonaDeDias() {
    static const QTimeZone zona = [] {
        const QTimeZone z = QTimeZone::systemTimeZone();
        return z.isValid() ? z : QTimeZone::utc();
    }();
    return zona;
}

std::optional<QDateTime> Fecha::leer(const std::optional<QString>& texto) {
    if (!texto)
        return std::nullopt;
    return leerTexto(QStringView(*texto));
}

std::optional<QDateTime> Fecha::leer(QLatin1StringView texto) {
    return leerTexto(texto);
}

std::optional<QString> Fecha::momento(const std::optional<QDateTime>& fecha) {
    if (!fecha || !fecha->isValid())
        return std::nullopt;
    const QDateTime u = fecha->toUTC();
    const QTime t = u.time();
    return numeros(u.date()) +
           QString::asprintf("T%02d:%02d:%02d.%03dZ", t.hour(), t.minute(), t.second(), t.msec());
}

std::optional<QString> Fecha::soloDia(const std::optional<QDateTime>& fecha) {
    if (!fecha || !fecha->isValid())
        return std::nullopt;
    return numeros(fecha->toTimeZone(zonaDeDias()).date());
}

QDateTime Fecha::enHoraLocal(QDate dia, QTime hora) {
    const auto enMs = paredEnMs(dia, hora);
    if (!enMs)
        return {};
    const qint64 pared = *enMs;

    const QTimeZone zona = QTimeZone::systemTimeZone();
    const auto desfase = [&](qint64 instante) {
        return qint64(zona.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(instante, QTimeZone::utc()))) * 1000;
    };
    // Every offset in force within a day of the wall-clock time: a daylight-saving change around it shows up
    // as two.
    QList<qint64> desfases;
    for (qint64 muestra : {pared - msPorDia, pared, pared + msPorDia}) {
        const qint64 d = desfase(muestra);
        if (!desfases.contains(d))
            desfases.append(d);
    }

    std::optional<qint64> elegido;
    for (qint64 d : desfases) {
        const qint64 instante = pared - d;
        if (desfase(instante) == d && (!elegido || instante < *elegido))
            elegido = instante; // a doubled time: the earlier instant is its first occurrence
    }
    if (!elegido) {
        // Skipped by a change: the first existing time after the gap is the instant of the change itself.
        qint64 antes = pared - *std::max_element(desfases.cbegin(), desfases.cend());
        qint64 despues = pared - *std::min_element(desfases.cbegin(), desfases.cend());
        const qint64 inicial = desfase(antes);
        while (despues - antes > 1) {
            const qint64 medio = antes + (despues - antes) / 2;
            (desfase(medio) == inicial ? antes : despues) = medio;
        }
        elegido = despues;
    }
    // Far from the present the system's local time and the zone's rules may part ways; a result whose wall
    // clock is not the one asked for (or the first after a gap) is no result.
    const QDateTime r = QDateTime::fromMSecsSinceEpoch(*elegido, Qt::LocalTime);
    const auto paredDeR = paredEnMs(r.date(), r.time());
    if (!r.isValid() || !paredDeR || *paredDeR < pared || *paredDeR - pared >= msPorDia)
        return {};
    return r;
}
