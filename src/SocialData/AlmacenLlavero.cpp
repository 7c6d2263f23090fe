/*
 * Keeps session bytes in the desktop's keychain until a call throws Llavero::NoDisponible. From
 * then on `sinLlavero_` stays set for the life of the object, and later calls use only the memory
 * store. Other exceptions go on to the caller.
 */
#include "AlmacenLlavero.h"

#include "Configuracion.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(registroLlavero, "pelmaro.llavero")

} // namespace

AlmacenLlavero::AlmacenLlavero() : llavero_(Configuracion::servicioLlavero()) {}

QCoro::Task<std::optional<QByteArray>> AlmacenLlavero::leer(QString clave) {
    if (!sinLlavero_) {
        try {
            co_return co_await llavero_.leer(clave);
        } catch (const Llavero::NoDisponible&) {
            sinLlavero_ = true;
        }
    }
    co_return memoria_.valor(clave);
}

QCoro::Task<> AlmacenLlavero::guardar(QString clave, QByteArray valor) {
    if (!sinLlavero_) {
        try {
            co_await llavero_.escribir(clave, valor);
            co_return;
        } catch (const Llavero::NoDisponible&) {
            // Never the value: only which key lost its keychain.
            qCWarning(registroLlavero) << "no keychain answers; kept in memory for this run only:" << clave;
            sinLlavero_ = true;
        }
    }
    // Reached also right after a failed keychain write, so the value at hand is not lost.
    memoria_.poner(clave, valor);
}

QCoro::Task<> AlmacenLlavero::quitar(QString clave) {
    // Done before the first suspension, so the memory copy goes even if the keychain call throws.
    memoria_.borrar(clave);
    if (!sinLlavero_) {
        try {
            co_await llavero_.borrar(clave);
        } catch (const Llavero::NoDisponible&) {
            sinLlavero_ = true;
        }
    }
}
