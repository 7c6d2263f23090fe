#pragma once

#include "SocialCore/Publicacion.h"

#include <QHash>
#include <QtGlobal>

class Store;

// What decides where the current project's tiles stand and how tall they are: which cards there are, in
// which order, state, board order and dates, and the comments and people they show. When it has not
// changed since the last refresh, a view only updates the tiles whose card changed (a keystroke in the
// inspector) instead of sorting and laying out everything again.
struct Firma {
    quint64 valor = 0;
    QHash<QString, const Publicacion*> porId; // the current project's cards, valid until the store changes

    static Firma de(const Store& store);
};
