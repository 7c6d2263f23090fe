#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// One post idea the model proposes in the ideas conversation. Every field is named as its JSON key and
// required.
struct IdeaPropuesta {
    QString titulo{};
    QString formato{}; // a format's raw text, not checked
    QString pilar{};
    QString pedido{};
    QStringList primeras_lineas{};
    QString porque{};

    bool operator==(const IdeaPropuesta&) const = default;

    QJsonObject aJson() const;
    static IdeaPropuesta desdeJson(const QJsonValue& valor, const QString& ruta = {});
};

size_t qHash(const IdeaPropuesta& i, size_t semilla = 0) noexcept;
