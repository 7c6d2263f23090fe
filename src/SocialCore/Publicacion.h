#pragma once

#include "SocialCore/Enlace.h"
#include "SocialCore/EstadoPub.h"
#include "SocialCore/FormatoPub.h"
#include "SocialCore/Lamina.h"
#include "SocialCore/Pendiente.h"
#include "SocialCore/Red.h"
#include "SocialCore/RevisionClaude.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One post card. Made with its id, project and title, every other field at its default:
//   Publicacion{.id = id, .proyectoID = proyecto, .titulo = titulo}
// `creada` is the time the value is made. Equality and hashing cover every field, sub-items with their ids.
// The card carries no rule between its fields (delivery date, defaults of the project): that is the store's.
struct Publicacion {
    QString id{};
    QString proyectoID{};
    QString titulo{};
    EstadoPub estado = EstadoPub::idea;
    FormatoPub formato = FormatoPub::carrusel;
    QList<Red> redes{Red::instagram};
    std::optional<QDateTime> fechaSalida{};
    std::optional<QString> responsableID{};
    std::optional<QString> revisorID{};
    std::optional<QDateTime> entrega{};
    QString pilar{};
    QString pedido{};
    QString texto{};
    QStringList primerasLineas{};
    QString hashtags{};
    QList<Lamina> laminas{};
    QString enlaceDiseno{};
    QList<Enlace> enlaces{};
    QList<Enlace> archivos{};
    QList<Pendiente> pendientes{};
    QString enlacePublicado{};
    std::optional<RevisionClaude> revisionClaude{};
    std::optional<double> orden{};
    std::optional<QString> autorID{};
    QDateTime creada = QDateTime::currentDateTime();

    bool operator==(const Publicacion&) const = default;
};

size_t qHash(const Publicacion& p, size_t semilla = 0) noexcept;
