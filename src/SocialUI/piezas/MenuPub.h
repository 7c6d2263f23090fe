#pragma once

#include "SocialCore/Publicacion.h"

#include <QMenu>

class Store;

// A card's quick actions: move it to another state, take its release date away, delete it.
class MenuPub : public QMenu {
    Q_OBJECT
public:
    MenuPub(Store& store, const Publicacion& pub, QWidget* parent = nullptr);

    QAction* accionMover(EstadoPub estado) const;

private:
    QMenu* mover_;
    QAction* quitarFecha_ = nullptr;
    QAction* borrar_;
};
