#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

// Runs a task to its end in a nested event loop and hands back its value or its exception (QCoro's own
// waitFor never returns when the task throws).
template <typename T> T esperar(QCoro::Task<T>&& tarea) {
    std::exception_ptr fallo;
    std::optional<T> valor;
    auto envoltura = [&]() -> QCoro::Task<> {
        try {
            valor.emplace(co_await tarea);
        } catch (...) {
            fallo = std::current_exception();
        }
    };
    QCoro::waitFor(envoltura());
    if (fallo)
        std::rethrow_exception(fallo);
    return std::move(*valor);
}

inline void esperar(QCoro::Task<>&& tarea) {
    std::exception_ptr fallo;
    auto envoltura = [&]() -> QCoro::Task<> {
        try {
            co_await tarea;
        } catch (...) {
            fallo = std::current_exception();
        }
    };
    QCoro::waitFor(envoltura());
    if (fallo)
        std::rethrow_exception(fallo);
}

// The exception a task ends with; fails the test when it ends otherwise.
template <typename E, typename T> E fallo(QCoro::Task<T>&& tarea) {
    try {
        esperar(std::move(tarea));
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        qFatal("otra excepción: %s", e.what());
    }
    qFatal("la tarea no falló");
}
