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
    // Whether a session meant for the desktop's keychain is kept in memory instead, because no keychain
    // answered (or the person cancelled its dialog): it will not be there at the next launch.
    virtual bool sinLlavero() const { return false; }
};
