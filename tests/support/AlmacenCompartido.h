#pragma once

#include "SocialData/AlmacenSesion.h"
#include "SocialData/SesionEnMemoria.h"

#include <memory>

// One in-memory session storage that several Servidor instances share: a second instance over the same
// storage is the next launch of the application.
class AlmacenCompartido final : public AlmacenSesion {
public:
    explicit AlmacenCompartido(std::shared_ptr<SesionEnMemoria> memoria) : memoria_(std::move(memoria)) {}
    QCoro::Task<std::optional<QByteArray>> leer(QString clave) override { return memoria_->leer(clave); }
    QCoro::Task<> guardar(QString clave, QByteArray valor) override {
        return memoria_->guardar(clave, valor);
    }
    QCoro::Task<> quitar(QString clave) override { return memoria_->quitar(clave); }

private:
    std::shared_ptr<SesionEnMemoria> memoria_;
};
