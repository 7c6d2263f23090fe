#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// Where the sign-in client keeps its session: a key-to-bytes store.
class AlmacenSesion {
public:
    virtual ~AlmacenSesion() = default;
    virtual QCoro::Task<std::optional<QByteArray>> leer(QString clave) = 0;
    virtual QCoro::Task<> guardar(QString clave, QByteArray valor) = 0;
    virtual QCoro::Task<> quitar(QString clave) = 0;
};
