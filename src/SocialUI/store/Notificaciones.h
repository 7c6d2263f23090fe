#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class Store;

// Push registration and the device token, as the store uses them.
class Notificaciones {
public:
    Notificaciones() = delete;

    // Remembers the store (weakly) for routing opened notifications and, where push can work and the store
    // has a backend, registers the device and its known token. Never fails.
    static QCoro::Task<> activar(Store& store);

    // The device's push token as lower-case hex; none until the system delivers one. Kept across sign-outs.
    static const std::optional<QString>& token();
    // Called by the push layer when the system delivers the device token.
    static void recibirToken(const QByteArray& token);

    // The store opened notifications go to; null when none was remembered or it is gone.
    static Store* store();
};
