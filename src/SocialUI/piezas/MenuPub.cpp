/*
 * Builds the menu for one card as it stood at construction; its entries call the store, if it
 * still exists, when triggered. The disabled state and the date entry are not updated afterwards,
 * so a menu kept open can lag behind the card.
 */
#include "MenuPub.h"

#include "SocialUI/store/Store.h"

#include <QPointer>

MenuPub::MenuPub(Store& store, const Publicacion& pub, QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("menuPub"));
    // Copied because the lambdas run after the constructor, when pub may be gone.
    const QString id = pub.id;
    // The store may live longer than any action; the menu itself may be closed (and deleted) first.
    QPointer<Store> s(&store);
    mover_ = addMenu(QStringLiteral("Mover a"));
    mover_->setObjectName(QStringLiteral("menuMoverA"));
    for (EstadoPub e : todos<EstadoPub>()) {
        QAction* a = mover_->addAction(nombre(e));
        a->setObjectName(QStringLiteral("moverA_") + valor(e));
        a->setEnabled(e != pub.estado);
        connect(a, &QAction::triggered, this, [s, id, e] {
            if (s)
                s->mover(id, e, std::nullopt);
        });
    }
    if (pub.fechaSalida) {
        quitarFecha_ = addAction(QStringLiteral("Quitar fecha (a la bandeja)"));
        quitarFecha_->setObjectName(QStringLiteral("quitarFecha"));
        connect(quitarFecha_, &QAction::triggered, this, [s, id] {
            if (s)
                s->programar(id, std::nullopt);
        });
    }
    addSeparator();
    borrar_ = addAction(QStringLiteral("Borrar"));
    borrar_->setObjectName(QStringLiteral("borrarPub"));
    connect(borrar_, &QAction::triggered, this, [s, id] {
        if (s)
            s->borrar(id);
    });
}

// Found by the object name given in the constructor, so both must build it the same way; a state
// not offered gives null.
QAction* MenuPub::accionMover(EstadoPub estado) const {
    return mover_->findChild<QAction*>(QStringLiteral("moverA_") + valor(estado));
}
