#pragma once

#include "SocialCore/Fecha.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// Small helpers shared by the row records.
namespace Columnas {

// As QString::toLower(). Ids are ASCII and mostly lower case already: those are checked with a plain loop
// and shared as they are, instead of looking every character up in the Unicode tables.
inline QString enMinusculas(const QString& v) {
    const char16_t* d = QStringView(v).utf16();
    const qsizetype n = v.size();
    bool mayusculas = false;
    char16_t otros = 0;
    for (qsizetype i = 0; i < n; ++i) {
        mayusculas |= d[i] >= u'A' && d[i] <= u'Z';
        otros |= d[i] & 0xFF80;
    }
    if (otros)
        return v.toLower();
    if (!mayusculas)
        return v;
    QString r(n, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(r.data());
    for (qsizetype i = 0; i < n; ++i)
        o[i] = d[i] >= u'A' && d[i] <= u'Z' ? char16_t(d[i] | 0x20) : d[i];
    return r;
}

inline std::optional<QString> enMinusculas(const std::optional<QString>& v) {
    return v ? std::optional<QString>(enMinusculas(*v)) : std::nullopt;
}

inline QJsonValue textoONulo(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// A row's creation time, or now when it has none: the clock is read only then, not for every row.
inline QDateTime desdeFechaOAhora(const std::optional<QDateTime>& fecha) {
    return fecha ? *fecha : QDateTime::currentDateTime();
}

inline QDateTime desdeFechaOAhora(const std::optional<QString>& texto) {
    return desdeFechaOAhora(Fecha::leer(texto));
}

// The columns of `nueva` whose values differ from `anterior`'s; a column `nueva` leaves out that `anterior`
// carried is cleared.
inline QJsonObject cambiadas(const QJsonObject& nueva, const QJsonObject& anterior) {
    QJsonObject cambios;
    for (auto it = nueva.begin(); it != nueva.end(); ++it) {
        if (anterior.value(it.key()) != it.value())
            cambios.insert(it.key(), it.value());
    }
    for (auto it = anterior.begin(); it != anterior.end(); ++it) {
        if (!nueva.contains(it.key()))
            cambios.insert(it.key(), QJsonValue::Null);
    }
    return cambios;
}

} // namespace Columnas
