#pragma once

#include <QSet>
#include <QString>

// What a change of the store's data touched, so that a view updates that alone: the cards whose row changed,
// came or went, and the cards whose comments did, by card id. A load, a sign-out, and any change of the
// projects, members, people or invitations touch everything.
struct CambioDatos {
    bool todo = false;
    QSet<QString> tarjetas;
    QSet<QString> hilos;

    static CambioDatos completo() {
        CambioDatos c;
        c.todo = true;
        return c;
    }
    static CambioDatos deTarjeta(const QString& id) {
        CambioDatos c;
        c.tarjetas.insert(id);
        return c;
    }
    static CambioDatos deHilo(const QString& tarjeta) {
        CambioDatos c;
        c.hilos.insert(tarjeta);
        return c;
    }

    bool vacio() const { return !todo && tarjetas.isEmpty() && hilos.isEmpty(); }
    // Adds what another change touched (the views gather the changes until their update runs).
    void sumar(const CambioDatos& otro) {
        if (todo || otro.todo) {
            *this = completo();
            return;
        }
        tarjetas.unite(otro.tarjetas);
        hilos.unite(otro.hilos);
    }
};
