#pragma once

#include "SocialCore/Auditoria.h"
#include "SocialCore/MensajeIdea.h"
#include "SocialCore/SeccionGuia.h"

#include <QList>

// What one load of the guide tables returns.
struct DatosGuia {
    QList<SeccionGuia> secciones{}; // by `orden`
    QList<Auditoria> auditorias{};  // newest first
    QList<MensajeIdea> mensajes{};  // the newest 2000 over all projects, oldest first
};
