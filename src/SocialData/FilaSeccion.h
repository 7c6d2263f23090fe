#pragma once

#include "SocialCore/SeccionGuia.h"

#include <QJsonObject>
#include <optional>

// One row of `guia_secciones`.
struct FilaSeccion {
    QString id;
    QString proyecto_id;
    QString titulo;
    QString contenido;
    double orden = 0;
    std::optional<QString> actualizada;
    std::optional<QString> editada_por;

    static FilaSeccion desdeJson(const QJsonValue& valor, const QString& ruta = {});
    SeccionGuia modelo() const;
    // The body of a save: the five columns the application writes (the backend stamps the last edit).
    static QJsonObject cuerpo(const SeccionGuia& s);
};
