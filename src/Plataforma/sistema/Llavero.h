#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <optional>

// Secrets in the desktop's keychain (the Secret Service), never in a file in the clear: there is no insecure
// fallback. Where no keychain answers, every operation throws NoDisponible.
class Llavero {
public:
    struct NoDisponible : std::exception {
        const char* what() const noexcept override { return "No hay llavero disponible."; }
    };

    explicit Llavero(QString servicio);

    // None when the key holds nothing.
    QCoro::Task<std::optional<QByteArray>> leer(QString clave);
    QCoro::Task<> escribir(QString clave, QByteArray valor);
    // Removing a missing key is not an error.
    QCoro::Task<> borrar(QString clave);

private:
    QString servicio_;
};
