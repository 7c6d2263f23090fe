/*
 * Links the system's push layer to the store through static functions over shared file-level
 * state: the last device token, a weak pointer to the store and the registrations still running.
 * The token may arrive before or after `activar`, so both paths end in `registrar`, which does
 * nothing until token, store, backend and signed-in person are all present. An opened notification
 * takes the other path, through `responder` to the remembered store.
 */
#include "SocialUI/store/Notificaciones.h"

#include "SocialData/Servidor.h"
#include "SocialUI/store/Push.h"
#include "SocialUI/store/Store.h"

#include <QDateTime>
#include <QPointer>
#include <QSettings>

namespace {
std::optional<QString> tokenActual;
QPointer<Store> storeActual;
// Registrations started from `recibido`, which is no coroutine and cannot await them.
std::vector<QCoro::Task<>> registros;

void lanzar(QCoro::Task<> tarea) {
    // Finished tasks are swept at the next launch, so the list does not grow with each delivered
    // token.
    std::erase_if(registros, [](const QCoro::Task<>& t) { return t.isReady(); });
    if (!tarea.isReady())
        registros.push_back(std::move(tarea));
}
} // namespace

QCoro::Task<> Notificaciones::activar(Store& store) {
    // Remembered before the check, so that `responder` has a store even where push is not
    // available.
    storeActual = &store;
    if (!disponibles() || !store.servidor())
        co_return;
    Push::actual().registrar();
    co_await registrar();
    // Asked only while undecided: a decided permission is the person's answer.
    const std::optional<bool> permiso = co_await Push::actual().permiso();
    if (!permiso)
        co_await Push::actual().pedirPermiso();
}

const std::optional<QString>& Notificaciones::token() {
    return tokenActual;
}

void Notificaciones::recibido(const QByteArray& token) {
    // Two hex digits per byte: the bytes 0A FF become "0aff".
    tokenActual = QString::fromLatin1(token.toHex());
    lanzar(registrar());
}

void Notificaciones::fallo(const QString& descripcion) {
    // Taken in UTC, which is what makes the fixed +0000 suffix true.
    const QString cuando = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                           QStringLiteral(" +0000");
    QSettings().setValue(QStringLiteral("errorPush"), cuando + QStringLiteral(": ") + descripcion);
}

QCoro::Task<> Notificaciones::responder(QMap<QString, QString> datos) {
    QPointer<Store> store = storeActual;
    if (!store)
        co_return;
    // A missing key gives none, while a key with an empty value gives an empty string.
    auto valor = [&datos](const char* clave) -> std::optional<QString> {
        const auto it = datos.constFind(QLatin1String(clave));
        return it == datos.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    co_await store->abrir(valor("proyecto"), valor("publicacion"));
}

QCoro::Task<> Notificaciones::registrar() {
    QPointer<Store> store = storeActual;
    // The store is tested before it is dereferenced, since it may have gone since `activar`.
    if (!tokenActual || !store || !store->servidor() || store->yo().isEmpty())
        co_return;
    try {
        co_await store->servidor()->registrarDispositivo(*tokenActual, QStringLiteral("macos"),
                                                         QStringLiteral("production"));
    } catch (...) {
        // Tried again at the next sign-in or token delivery.
    }
}

bool Notificaciones::disponibles() {
    return Push::actual().disponible();
}

QCoro::Task<std::optional<bool>> Notificaciones::permitidas() {
    co_return co_await Push::actual().permiso();
}

QCoro::Task<> Notificaciones::pedirPermiso() {
    co_await Push::actual().pedirPermiso();
}

Store* Notificaciones::store() {
    return storeActual.data();
}
