#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

// Dates shown to people, in es_MX: field templates and relative phrases. Qt formats fixed patterns
// only, so the few templates the views use are written here once.
class FechasLegibles {
public:
    static QLocale locale();

    // Day, abbreviated month, hour and minute: "3 mar, 18:00". No year, no seconds.
    static QString diaMesHora(const QDateTime& momento);
    // Day and abbreviated month: "3 mar".
    static QString diaMes(const QDate& dia);
    // Full month name and year, as the locale writes them: "marzo de 2026".
    static QString mesAnio(const QDate& dia);
    // The same as a heading, its first letter upper-case: "Marzo de 2026".
    static QString mesAnioTitulo(const QDate& dia);
    // Day, abbreviated month and year: "3 mar 2026".
    static QString diaMesCortoAnio(const QDate& dia);
    // Day, full month name and year, as the locale writes them: "3 de marzo de 2026".
    static QString diaMesAnio(const QDate& dia);
    // Short weekday names, Sunday first, as the locale has them ("dom", "lun", …).
    static QStringList diasSemanaCortos();
    // "ahora", "hace 5 minutos", "ayer", "dentro de 2 horas", "la semana pasada", …
    static QString relativa(const QDateTime& fecha, const QDateTime& ahora);
};
