/*
 * Implements a cancellation token as a handle to one shared QObject state. Cancelling sets its
 * flag and emits its signal once, and tokens can be chained so that one follows another.
 */
#include "Cancelacion.h"

#include "Cancelado.h"

Cancelacion::Cancelacion() : estado_(std::make_shared<CancelacionEstado>()) {}

void Cancelacion::cancelar() const {
    if (estado_->activa)
        return;
    // Set before the signal, so that listeners already see the token as cancelled and a nested
    // cancelar() returns at once.
    estado_->activa = true;
    emit estado_->cancelada();
}

bool Cancelacion::cancelada() const {
    return estado_->activa;
}

void Cancelacion::comprobar() const {
    if (estado_->activa)
        throw Cancelado();
}

QMetaObject::Connection Cancelacion::alCancelar(const QObject* contexto, std::function<void()> accion) const {
    if (estado_->activa) {
        accion();
        return {};
    }
    return QObject::connect(estado_.get(), &CancelacionEstado::cancelada, contexto, std::move(accion),
                            Qt::SingleShotConnection);
}

void Cancelacion::seguir(const Cancelacion& otra) const {
    // This token's state is the connection's context, so the link ends with it. The action holds
    // it weakly, since a strong pointer would keep it alive through `otra`.
    otra.alCancelar(estado_.get(), [debil = std::weak_ptr<CancelacionEstado>(estado_)] {
        if (auto estado = debil.lock()) {
            Cancelacion(std::move(estado)).cancelar();
        }
    });
}

CancelacionEstado* Cancelacion::emisor() const {
    return estado_.get();
}
