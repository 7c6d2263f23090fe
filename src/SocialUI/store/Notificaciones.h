#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <optional>

class Store;

// The push component: registers the device after each sign-in, keeps the device token, records the last
// registration failure and routes an opened notification to the store. All of it on the main thread.
class Notificaciones {
public:
    Notificaciones() = delete;

    // Remembers the store (weakly) and, where push can work and the store has a backend, asks for a token,
    // registers the one already known and asks for the permission while it is undecided. Never fails.
    static QCoro::Task<> activar(Store& store);

    // The device's push token as lower-case hex; none until the system delivers one. Kept across sign-outs.
    static const std::optional<QString>& token();
    // The system delivered the device token: keeps it and registers it.
    static void recibido(const QByteArray& token);
    // The system could not register: remembered under "errorPush" with the time, nothing else.
    static void fallo(const QString& descripcion);
    // An opened notification: the store opens the project and card it names.
    static QCoro::Task<> responder(QMap<QString, QString> datos);
    // Registers the known token for the signed-in person; failures are left for the next sign-in.
    static QCoro::Task<> registrar();

    static bool disponibles();
    static QCoro::Task<std::optional<bool>> permitidas();
    static QCoro::Task<> pedirPermiso();

    // The store opened notifications go to; null when none was remembered or it is gone.
    static Store* store();
};
