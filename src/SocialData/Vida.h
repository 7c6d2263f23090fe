#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <exception>
#include <optional>
#include <utility>

// The lifetime of the object a coroutine works for, kept in one place instead of a check after every await.
//
// A coroutine of the owner awaits through `tras(dueno, …)`: it hands back what was awaited while the owner
// lives, and when the owner went during the wait the coroutine unwinds from there with `DuenoIdo`, so no line
// after an await can touch a gone owner. The unwinding ends where the coroutine began: `hastaElFin` around a
// task the owner launches or hands out, which then ends with the value given for a gone owner.
//
// `DuenoIdo` is no std::exception, so no handler of failures takes it for one; a `catch (...)` in such a
// coroutine must pass it on. State that others wait on (a Promesa another coroutine awaits) is released by
// an object whose destructor runs in the unwinding.
struct DuenoIdo {};

namespace vida {
inline void comprobar(const QPointer<QObject>& dueno) {
    if (!dueno) {
        throw DuenoIdo{};
    }
}
} // namespace vida

// A failure of the task is handed on only while the owner lives: a handler of failures touches its owner.
template <typename T> QCoro::Task<T> tras(QPointer<QObject> dueno, QCoro::Task<T> tarea) {
    std::optional<T> valor;
    std::exception_ptr error;
    try {
        valor = co_await std::move(tarea);
    } catch (...) {
        error = std::current_exception();
    }
    vida::comprobar(dueno);
    if (error) {
        std::rethrow_exception(error);
    }
    co_return std::move(*valor);
}

inline QCoro::Task<> tras(QPointer<QObject> dueno, QCoro::Task<> tarea) {
    std::exception_ptr error;
    try {
        co_await std::move(tarea);
    } catch (...) {
        error = std::current_exception();
    }
    vida::comprobar(dueno);
    if (error) {
        std::rethrow_exception(error);
    }
}

// Where a coroutine of the owner began: a gone owner ends it with `siSeFue`.
template <typename T> QCoro::Task<T> hastaElFin(QCoro::Task<T> cuerpo, T siSeFue) {
    std::optional<T> valor;
    try {
        valor = co_await std::move(cuerpo);
    } catch (const DuenoIdo&) {
    }
    if (!valor) {
        valor = std::move(siSeFue);
    }
    co_return std::move(*valor);
}

inline QCoro::Task<> hastaElFin(QCoro::Task<> cuerpo) {
    try {
        co_await std::move(cuerpo);
    } catch (const DuenoIdo&) {
    }
}
