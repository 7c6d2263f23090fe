#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Small helpers shared by the row records.
namespace Columnas {

inline std::optional<QString> enMinusculas(const std::optional<QString> &v)
{
    return v ? std::optional<QString>(v->toLower()) : std::nullopt;
}

inline QJsonValue textoONulo(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace Columnas
