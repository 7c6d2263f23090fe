#pragma once

#include <QCoro/QCoroTask>
#include <optional>

// The desktop's remote push notifications, as the push component needs them. This platform has no push
// service the application can register with: the installed layer says so, asks for nothing and answers
// the permission as undecided. Tests put a fake in its place.
class Push {
public:
    virtual ~Push() = default;

    // Whether this copy can receive push notifications at all.
    virtual bool disponible() const = 0;
    // Asks the system for a device token; it arrives later through `Notificaciones::recibido`.
    virtual void registrar() = 0;
    // The permission to show notifications: yes, no, or undecided (none).
    virtual QCoro::Task<std::optional<bool>> permiso() = 0;
    // Asks for the permission (alerts, sounds, badge); the answer is read again with `permiso`.
    virtual QCoro::Task<> pedirPermiso() = 0;

    static Push& actual();
    // Tests install their fake; null puts back the platform's own layer.
    static void fijar(Push* push);
};
