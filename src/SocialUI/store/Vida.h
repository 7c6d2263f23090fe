#pragma once

#include "SocialData/Vida.h"
#include "SocialUI/store/Promesa.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <utility>

// The store's side of the lifetime guard (SocialData/Vida.h): awaiting its Promesa values, and releasing
// them when the coroutine holding one unwinds.

template <typename T> QCoro::Task<T> tras(QPointer<QObject> dueno, Promesa<T> promesa) {
    T valor = co_await promesa;
    vida::comprobar(dueno);
    co_return valor;
}

// Gives `false` to a Promesa others wait on when the coroutine holding it ends without giving it (a gone
// owner's unwinding included), so no waiter stays suspended.
template <typename T> class AlSalir {
public:
    explicit AlSalir(Promesa<T> promesa, T siNoSeDio) : promesa_(std::move(promesa)), siNoSeDio_(siNoSeDio) {}
    ~AlSalir() { promesa_.dar(siNoSeDio_); }
    AlSalir(const AlSalir&) = delete;
    AlSalir& operator=(const AlSalir&) = delete;

private:
    Promesa<T> promesa_;
    T siNoSeDio_;
};
