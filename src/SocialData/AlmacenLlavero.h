#pragma once

#include "AlmacenSesion.h"
#include "Plataforma/sistema/Llavero.h"
#include "SesionEnMemoria.h"

// The session in the desktop's keychain. Where no keychain answers, the session lives in memory only (signed
// out at the next launch): it is never written anywhere in the clear.
class AlmacenLlavero final : public AlmacenSesion {
public:
    AlmacenLlavero();

    QCoro::Task<std::optional<QByteArray>> leer(QString clave) override;
    QCoro::Task<> guardar(QString clave, QByteArray valor) override;
    QCoro::Task<> quitar(QString clave) override;

    bool sinLlavero() const override { return sinLlavero_; }

private:
    Llavero llavero_;
    SesionEnMemoria memoria_;
    bool sinLlavero_ = false;
};
