#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>
#include <optional>

// The one place where backend date texts become date-times and back.
class Fecha {
public:
    Fecha() = delete;

    // A timestamp ("2024-03-10T12:00:00.123Z", 0 to 6 fractional digits, "Z" or an offset such as "+00:00" or
    // "-05:30"), given as a UTC instant, or a day ("2024-03-10", read as the start of that day in the zone of
    // day values). None, the empty text and anything else give none. The text is read as it is, not trimmed.
    // Whoever shows a date or compares it by day turns it into local time first.
    static std::optional<QDateTime> leer(const std::optional<QString>& texto);
    // The same over the ASCII bytes of a text, as they stand in a row.
    static std::optional<QDateTime> leer(QLatin1StringView texto);
    // The instant in UTC with milliseconds: "2024-03-10T12:00:00.123Z".
    static std::optional<QString> momento(const std::optional<QDateTime>& fecha);
    // The day on which the instant falls in the zone of day values: "2024-03-10".
    static std::optional<QString> soloDia(const std::optional<QDateTime>& fecha);

    // `hora` on `dia` in the device's local time. A wall-clock time that a daylight-saving change skips gives
    // the first existing time after it; one that occurs twice gives its first occurrence. Invalid when the
    // day lies beyond the range of date-times.
    static QDateTime enHoraLocal(QDate dia, QTime hora);

    // The zone of day values: the device's zone when it was first asked for; later changes are not followed.
    static QTimeZone zonaDeDias();
};
