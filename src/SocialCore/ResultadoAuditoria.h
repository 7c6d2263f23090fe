#pragma once

#include "SocialCore/CambioGuia.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// The model's analysis of an audit. Every field is named as its JSON key and required.
struct ResultadoAuditoria {
    QString resumen{};
    QStringList funciono{};
    QStringList no_funciono{};
    QStringList recomendaciones{};
    QList<CambioGuia> cambios_guia{};

    bool operator==(const ResultadoAuditoria&) const = default;

    // Written back as the audit's result after a proposed change is applied.
    QJsonObject aJson() const;
    static ResultadoAuditoria desdeJson(const QJsonValue& valor, const QString& ruta = {});
};

size_t qHash(const ResultadoAuditoria& r, size_t semilla = 0) noexcept;
