#pragma once

#include <QObject>
#include <functional>
#include <memory>

// A shared cancellation flag with a signal. Copies share one state; the default value is a fresh token that
// nobody cancels unless a copy of it is cancelled.
class Cancelacion {
public:
    Cancelacion();

    void cancelar() const;
    bool cancelada() const;
    // Throws Cancelado when the token has been cancelled.
    void comprobar() const;
    // Calls `accion` once when the token is cancelled (at once if it already is). The connection lives as
    // long as `contexto`.
    QMetaObject::Connection alCancelar(const QObject* contexto, std::function<void()> accion) const;
    // Cancels this token too when `otra` is cancelled (at once if it already is). `otra` does not keep this
    // token alive: the link goes with it.
    void seguir(const Cancelacion& otra) const;

    // The object that emits `cancelada()`; for `co_await qCoro(token.emisor(),
    // &CancelacionEstado::cancelada)`.
    class CancelacionEstado* emisor() const;

private:
    explicit Cancelacion(std::shared_ptr<CancelacionEstado> estado) : estado_(std::move(estado)) {}

    std::shared_ptr<CancelacionEstado> estado_;
};

class CancelacionEstado : public QObject {
    Q_OBJECT
public:
    bool activa = false;
signals:
    void cancelada();
};
