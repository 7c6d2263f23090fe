/*
 * Converts the version record between JSON and its struct. Raw bytes are parsed first and then
 * pass the same field checks as an object that is already parsed, so bad input of either kind ends
 * in an empty optional, not in a half-filled record.
 */
#include "VersionPublicada.h"

#include <QJsonDocument>
#include <cmath>

std::optional<VersionPublicada> VersionPublicada::desdeJson(const QJsonObject& o) {
    const QJsonValue version = o.value(QLatin1String("version"));
    const QJsonValue compilacion = o.value(QLatin1String("compilacion"));
    const QJsonValue notas = o.value(QLatin1String("notas"));
    const QJsonValue url = o.value(QLatin1String("url"));
    if (!version.isString() || !compilacion.isDouble() || !notas.isString() || !url.isString())
        return std::nullopt;
    // A JSON number that is a whole number within the exactly representable range.
    const double n = compilacion.toDouble();
    // Fractions, infinities and magnitudes above the limit are refused before the integer is read:
    // 12.5 gives no record, 12.0 gives 12.
    if (!std::isfinite(n) || n != std::trunc(n) || std::fabs(n) > 9007199254740992.0)
        return std::nullopt;
    return VersionPublicada{version.toString(), compilacion.toInteger(), notas.toString(), url.toString()};
}

std::optional<VersionPublicada> VersionPublicada::desdeBytes(const QByteArray& cuerpo) {
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(cuerpo, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return desdeJson(doc.object());
}

QJsonObject VersionPublicada::aJson() const {
    return {{QStringLiteral("version"), version},
            {QStringLiteral("compilacion"), compilacion},
            {QStringLiteral("notas"), notas},
            {QStringLiteral("url"), url}};
}
