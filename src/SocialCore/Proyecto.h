#pragma once

#include "SocialCore/ColorProyecto.h"
#include "SocialCore/Red.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// A project. Its JSON form is also the row of `proyectos`. Made from its first six fields, the other five at
// their defaults: Proyecto{.id = …, .nombre = …, .simbolo = …, .color = …, .orden = …, .archivado = …}.
struct Proyecto {
    QString id{};
    QString nombre{};
    QString simbolo{};
    ColorProyecto color = ColorProyecto::naranja;
    double orden = 0;
    bool archivado = false;
    QList<Red> redes{Red::instagram, Red::facebook, Red::tiktok};
    // The networks marked on a new card.
    QList<Red> redesDefault{Red::instagram, Red::facebook};
    std::optional<QString> responsableDefault{};
    std::optional<QString> revisorDefault{};
    // How many days before its release a card's material is due; none is no rule.
    std::optional<qint64> diasEntrega{};

    bool operator==(const Proyecto&) const = default;

    // The delivery date for a release date: `diasEntrega` days before the release day, at 12:00 local time.
    // None without a release date or a rule, and when the day lies beyond the dates the calendar can hold.
    std::optional<QDateTime> entrega(const std::optional<QDateTime>& salida) const;

    // All eleven keys; the absent optionals as null.
    QJsonObject aJson() const;
    // Fails only when the value is no object or lacks a string "id" or "nombre"; any other odd column falls
    // back to its default, so one bad value never loses the project. Ids are lower-cased.
    static Proyecto desdeJson(const QJsonValue& valor, const QString& ruta = {});
};

size_t qHash(const Proyecto& p, size_t semilla = 0) noexcept;
