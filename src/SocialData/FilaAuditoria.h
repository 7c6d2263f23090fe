#pragma once

#include "SocialCore/Auditoria.h"
#include "SocialCore/ResultadoAuditoria.h"

#include <QJsonObject>
#include <optional>

// One row of `auditorias`.
struct FilaAuditoria {
    QString id;
    QString proyecto_id;
    QString titulo;
    std::optional<QString> desde;
    std::optional<QString> hasta;
    QString datos;
    std::optional<ResultadoAuditoria> resultado;
    QString estado;
    std::optional<QString> error;
    std::optional<QString> autor_id;
    std::optional<QString> creada;

    static FilaAuditoria desdeJson(const QJsonValue& valor, const QString& ruta = {});
    Auditoria modelo() const;
    // The body of a save: never the state, result, error, author or creation time, which the backend keeps; a
    // day left out keeps its stored value.
    static QJsonObject cuerpo(const Auditoria& a);
};
