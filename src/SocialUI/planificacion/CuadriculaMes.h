#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Date arithmetic of the month calendar, in the system's time zone: the days of the grid, the weekday
// titles, the month title, and a day's wall-clock time.
class CuadriculaMes {
public:
    // The whole weeks around the month of `mes`: from the first weekday on or before the 1st to the end
    // of the week holding the last day (28, 35 or 42 days).
    static QList<QDate> diasVisibles(const QDate& mes, Qt::DayOfWeek primerDia);
    // The seven column titles from the first weekday on, without dots and capitalised: "Dom", "Lun", …
    static QStringList simbolosSemana(Qt::DayOfWeek primerDia);
    // "Marzo de 2026".
    static QString titulo(const QDate& mes);
    static bool delMes(const QDate& dia, const QDate& mes);
    static QDate inicioDeMes(const QDate& dia);

    // `dia` at the wall-clock `hora`: the next existing time inside a daylight-saving gap, the first of
    // the two when it happens twice; none when the day has no such time at all.
    static std::optional<QDateTime> aLaHora(const QDate& dia, const QTime& hora);
};
