/*
 * Keeps session values in a map behind one mutex. The coroutines delegate to the plain locking
 * methods and never suspend; a missing key reads as nullopt.
 */
#include "SesionEnMemoria.h"

std::optional<QByteArray> SesionEnMemoria::valor(const QString& clave) const {
    QMutexLocker l(&candado);
    const auto it = datos.constFind(clave);
    if (it == datos.constEnd())
        return std::nullopt;
    return *it;
}

void SesionEnMemoria::poner(const QString& clave, const QByteArray& valor) {
    QMutexLocker l(&candado);
    datos.insert(clave, valor);
}

void SesionEnMemoria::borrar(const QString& clave) {
    QMutexLocker l(&candado);
    datos.remove(clave);
}

QCoro::Task<std::optional<QByteArray>> SesionEnMemoria::leer(QString clave) {
    co_return valor(clave);
}

QCoro::Task<> SesionEnMemoria::guardar(QString clave, QByteArray v) {
    poner(clave, v);
    // Makes this function a coroutine; without it no task would be returned.
    co_return;
}

QCoro::Task<> SesionEnMemoria::quitar(QString clave) {
    borrar(clave);
    co_return;
}
