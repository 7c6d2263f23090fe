#pragma once

// The unit of cards and comments: its state. Internal to the store.

#include "SocialCore/Comentario.h"
#include "SocialUI/store/Store.h"

#include <QHash>
#include <QList>
#include <QString>

// A card's thread.
struct Store::Hilo {
    QList<Comentario> comentarios;
    int cambiosAbiertos = 0;
};

struct Store::EstadoTarjetas {
    // The comments by card, in the order of `datos_.comentarios`, rebuilt on first use after a wholesale
    // change; the comment edits keep it in step.
    QHash<QString, Hilo> hilos;
    bool alDia = false;
};
