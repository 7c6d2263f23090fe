#pragma once

#include "SocialCore/Comentario.h"
#include "SocialCore/LectorCrudo.h"

#include <QJsonObject>
#include <optional>

// One row of `publicacion_comentarios`.
struct FilaComentario {
    QString id;
    QString publicacion_id;
    std::optional<QString> autor_id;
    QString texto;
    Comentario::Tipo tipo = Comentario::Tipo::comentario; // an unknown kind reads as a comment
    bool resuelto = false;
    std::optional<QDateTime> creado;

    static FilaComentario desdeJson(const QJsonValue& valor, const QString& ruta = {});
    // The same read from a row's bytes or from a JSON value.
    static FilaComentario desde(const LectorJson& l);
    static FilaComentario desde(const LectorCrudo& l);
    Comentario modelo() const;
    // The body of a write: the columns the application sets (the backend stamps the time, and the author
    // as the person writing).
    static QJsonObject cuerpo(const Comentario& c);
};
