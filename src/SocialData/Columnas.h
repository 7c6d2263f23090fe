#pragma once

#include "SocialCore/Fecha.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

// Small helpers shared by the row records.
namespace Columnas {

inline std::optional<QString> enMinusculas(const std::optional<QString>& v) {
    return v ? std::optional<QString>(v->toLower()) : std::nullopt;
}

inline QJsonValue textoONulo(const std::optional<QString>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// A row's creation time, or now when it has none: the clock is read only then, not for every row.
inline QDateTime desdeFechaOAhora(const std::optional<QString>& texto) {
    if (auto f = Fecha::leer(texto))
        return *std::move(f);
    return QDateTime::currentDateTime();
}

} // namespace Columnas
