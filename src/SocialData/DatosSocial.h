#pragma once

#include "SocialCore/Comentario.h"
#include "SocialCore/Gente.h"
#include "SocialCore/Invitacion.h"
#include "SocialCore/MiembroProyecto.h"
#include "SocialCore/Proyecto.h"
#include "SocialCore/Publicacion.h"

#include <QList>

// What one load of the social tables returns.
struct DatosSocial {
    QList<Proyecto> proyectos{};        // visible, not archived, in the backend's order
    QList<Publicacion> publicaciones{}; // every visible card, archived projects' too
    QList<Comentario> comentarios{};    // oldest first
    QList<Gente> gente{};               // by name
    QList<MiembroProyecto> miembros{};
    QList<Invitacion> invitaciones{}; // empty when they could not be read
};
