#pragma once

#include "SocialCore/Enlace.h"
#include "SocialCore/Lamina.h"
#include "SocialCore/LectorCrudo.h"
#include "SocialCore/Pendiente.h"
#include "SocialCore/Publicacion.h"
#include "SocialCore/RevisionClaude.h"

#include <QJsonObject>
#include <QStringList>
#include <optional>

// One row of `publicaciones`, keys as the table's columns.
struct FilaPub {
    QString id;
    QString proyecto_id;
    QString titulo;
    // Unknown texts read as the first case; unknown networks are left out.
    EstadoPub estado = EstadoPub::idea;
    FormatoPub formato = FormatoPub::carrusel;
    QList<Red> redes;
    std::optional<QDateTime> fecha_salida;
    std::optional<QString> responsable_id;
    std::optional<QString> revisor_id;
    std::optional<QDateTime> entrega;
    QString pilar;
    QString pedido;
    QString texto;
    QStringList primeras_lineas;
    QString hashtags;
    QList<Lamina> laminas;
    QString enlace_diseno;
    QList<Enlace> enlaces;
    QList<Enlace> archivos;
    QList<Pendiente> pendientes;
    QString enlace_publicado;
    std::optional<RevisionClaude> revision_claude; // read only: the model function writes it
    std::optional<double> orden;
    std::optional<QString> autor_id;
    std::optional<QDateTime> creada; // read only: the backend stamps it

    FilaPub() = default;
    explicit FilaPub(const Publicacion& p);

    // Strict on the columns: throws ErrorDecodificacion naming the key.
    static FilaPub desdeJson(const QJsonValue& valor, const QString& ruta = {});
    // The same read from a row's bytes or from a JSON value.
    static FilaPub desde(const LectorJson& l);
    static FilaPub desde(const LectorCrudo& l);
    // The body of a save: every column but `revision_claude` and `creada` (absent values as null), `autor_id`
    // only when there is an author, so a save never clears what the backend keeps.
    QJsonObject aJson() const;
    Publicacion modelo() const;
};
