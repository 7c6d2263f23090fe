#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The published version record: the feed "descargas/version.json".
struct VersionPublicada {
    QString version;
    qint64 compilacion = 0;
    QString notas;
    QString url;

    // All four keys with their JSON types (compilacion a whole number); more keys are ignored. None
    // otherwise.
    static std::optional<VersionPublicada> desdeJson(const QJsonObject& o);
    static std::optional<VersionPublicada> desdeBytes(const QByteArray& cuerpo);
    QJsonObject aJson() const;

    bool operator==(const VersionPublicada&) const = default;
};
