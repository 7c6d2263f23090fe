/*
 * Declares an in-memory session store with two faces over one map: awaitable overrides and direct
 * synchronous calls.
 */
#pragma once

#include "AlmacenSesion.h"

#include <QMap>
#include <QMutex>

// Keeps the session in memory only: nothing survives the instance.
class SesionEnMemoria final : public AlmacenSesion {
public:
    QCoro::Task<std::optional<QByteArray>> leer(QString clave) override;
    QCoro::Task<> guardar(QString clave, QByteArray valor) override;
    QCoro::Task<> quitar(QString clave) override;

    std::optional<QByteArray> valor(const QString& clave) const;
    void poner(const QString& clave, const QByteArray& valor);
    void borrar(const QString& clave);

private:
    QMap<QString, QByteArray> datos;
    // Guards `datos`; mutable so that the const valor() can lock it.
    mutable QMutex candado;
};
