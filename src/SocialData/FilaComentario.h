#pragma once

#include "SocialCore/Comentario.h"

#include <QJsonObject>
#include <optional>

// One row of `publicacion_comentarios`.
struct FilaComentario {
    QString id;
    QString publicacion_id;
    std::optional<QString> autor_id;
    QString texto;
    QString tipo;
    bool resuelto = false;
    std::optional<QString> creado;

    static FilaComentario desdeJson(const QJsonValue& valor, const QString& ruta = {});
    Comentario modelo() const;
};
