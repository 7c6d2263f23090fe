/*
 * Reads, writes and deletes secrets as coroutines over QtKeychain jobs. Each operation owns its
 * job, awaits its outcome through `correr` and then sorts the error. A missing entry is an
 * ordinary answer, while a keychain that fails becomes an exception.
 */
#include "Llavero.h"

#include <QCoro/QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

// Runs a job to its end. Some backends finish inside start(), so the outcome is caught either way.
QCoro::Task<QKeychain::Error> correr(QKeychain::Job* job) {
    bool hecho = false;
    QObject::connect(job, &QKeychain::Job::finished, job, [&hecho] { hecho = true; });
    // The caller's unique_ptr owns the job; self-deletion would free it twice, and perhaps before
    // error() is read.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    if (!hecho)
        co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}

bool sinLlavero(QKeychain::Error e) {
    return e != QKeychain::NoError && e != QKeychain::EntryNotFound;
}

} // namespace

Llavero::Llavero(QString servicio) : servicio_(std::move(servicio)) {}

QCoro::Task<std::optional<QByteArray>> Llavero::leer(QString clave) {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(servicio_);
    job->setKey(clave);
    const QKeychain::Error e = co_await correr(job.get());
    if (e == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (sinLlavero(e))
        throw NoDisponible();
    co_return job->binaryData();
}

QCoro::Task<> Llavero::escribir(QString clave, QByteArray valor) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(servicio_);
    job->setKey(clave);
    job->setBinaryData(valor);
    if (sinLlavero(co_await correr(job.get())))
        throw NoDisponible();
}

QCoro::Task<> Llavero::borrar(QString clave) {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(servicio_);
    job->setKey(clave);
    const QKeychain::Error e = co_await correr(job.get());
    // Deletion also lets CouldNotDeleteEntry pass, so a normal return does not prove that an entry
    // existed.
    if (sinLlavero(e) && e != QKeychain::CouldNotDeleteEntry)
        throw NoDisponible();
}
