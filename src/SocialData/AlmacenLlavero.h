#pragma once

#include "AlmacenSesion.h"
#include "SesionEnMemoria.h"

#include "Plataforma/sistema/Llavero.h"

// The session in the desktop's keychain. Where no keychain answers, the session lives in memory only (signed out
// at the next launch): it is never written anywhere in the clear.
class AlmacenLlavero final : public AlmacenSesion
{
public:
    AlmacenLlavero();

    QCoro::Task<std::optional<QByteArray>> leer(QString clave) override;
    QCoro::Task<> guardar(QString clave, QByteArray valor) override;
    QCoro::Task<> quitar(QString clave) override;

    bool enMemoria() const { return m_sinLlavero; }

private:
    Llavero m_llavero;
    SesionEnMemoria m_memoria;
    bool m_sinLlavero = false;
};
