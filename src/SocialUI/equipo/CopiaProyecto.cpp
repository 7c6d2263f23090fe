/*
 * Compares the store's current project id with the one the copy was taken from before it passes a
 * refresh on, so the owner's callback does not draw a new project from the old one's edits.
 */
#include "CopiaProyecto.h"

#include "SocialUI/piezas/ProyectoActual.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/store/Store.h"

CopiaProyecto::CopiaProyecto(Store& store, std::function<void()> refrescar, QObject* dueno)
    : QObject(dueno), store_(store) {
    refresco_ = new Refresco(this, [this, refrescar] {
        if (store_.proyectoID() != deProyecto_)
            descartar();
        refrescar();
    });
    connect(&store_, &Store::datosCambiados, refresco_, &Refresco::pedir);
    connect(&store_, &Store::proyectoIDCambiado, refresco_, &Refresco::pedir);
    descartar();
}

void CopiaProyecto::descartar() {
    deProyecto_ = store_.proyectoID();
    p = proyectoActual(store_);
}
