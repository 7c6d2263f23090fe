#pragma once

#include "SocialCore/IdeaPropuesta.h"
#include "SocialCore/LectorCrudo.h"
#include "SocialCore/MensajeIdea.h"

#include <QJsonObject>
#include <optional>

// One row of `ideas_mensajes`; also the reply of the model function's "ideas" action.
struct FilaMensajeIdea {
    QString id;
    QString proyecto_id;
    std::optional<QString> autor_id;
    QString texto;
    QList<IdeaPropuesta> ideas;
    std::optional<QDateTime> creado;

    static FilaMensajeIdea desdeJson(const QJsonValue& valor, const QString& ruta = {});
    // The same read from a row's bytes or from a JSON value.
    static FilaMensajeIdea desde(const LectorJson& l);
    static FilaMensajeIdea desde(const LectorCrudo& l);
    MensajeIdea modelo() const;
};
