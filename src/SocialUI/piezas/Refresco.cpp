/*
 * Queues one update for however many requests arrive before it runs. RefrescoCambios adds up the
 * touched data meanwhile and passes it to the view's action through an inner Refresco.
 */
#include "Refresco.h"

#include "SocialUI/store/Store.h"

#include <QMetaObject>
#include <utility>

Refresco::Refresco(QObject* dueno, std::function<void()> accion)
    : QObject(dueno), accion_(std::move(accion)) {}

void Refresco::pedir() {
    if (pendiente_)
        return;
    pendiente_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the action, so a request made inside it queues another run.
            pendiente_ = false;
            accion_();
        },
        Qt::QueuedConnection);
}

RefrescoCambios::RefrescoCambios(Store& store, QObject* dueno, std::function<void(const CambioDatos&)> accion)
    : QObject(dueno) {
    refresco_ = new Refresco(this, [this, accion = std::move(accion)] {
        if (std::exchange(sinDecir_, false))
            pendiente_ = CambioDatos::completo();
        accion(std::exchange(pendiente_, {}));
    });
    // A change told without what it touched (`cambiosEnDatos` follows `datosCambiados` at once otherwise)
    // updates everything.
    connect(&store, &Store::datosCambiados, this, [this] {
        // A flag still set here means the previous datosCambiados was not followed by
        // cambiosEnDatos, so two in a row already ask for a complete update.
        if (std::exchange(sinDecir_, true))
            pendiente_ = CambioDatos::completo();
        refresco_->pedir();
    });
    connect(&store, &Store::cambiosEnDatos, this, [this](const CambioDatos& cambio) {
        sinDecir_ = false;
        pendiente_.sumar(cambio);
    });
}

void RefrescoCambios::pedir() {
    refresco_->pedir();
}

void RefrescoCambios::pedirTodo() {
    pendiente_ = CambioDatos::completo();
    refresco_->pedir();
}
