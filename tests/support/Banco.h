#pragma once

#include "ServidorFalso.h"
#include "SocialUI/store/RelojVirtual.h"
#include "SocialUI/store/Store.h"

#include <QSettings>
#include <QTemporaryDir>
#include <memory>

using namespace std::chrono_literals;

// A live store over the fake backend, a virtual clock and throwaway settings.
struct Banco {
    QTemporaryDir dir;
    RelojVirtual reloj;
    ServidorFalso servidor;
    QSettings ajustes{dir.filePath(QStringLiteral("ajustes.ini")), QSettings::IniFormat};
    std::unique_ptr<Store> store = std::make_unique<Store>(servidor, &reloj, &ajustes);

    // Signs in as `yo` with the given data, completing the first load and starting the listeners.
    void entrar(const DatosSocial& datos, const QString& yo = QStringLiteral("ana"));
    // Completes one pending full load with these data (the guide as `guia`).
    void completarCarga(const DatosSocial& datos, const DatosGuia& guia = {});
};

// Small data: project "p1" with members ana (admin) and beto, cards a, b, c in `idea`.
DatosSocial datosBase();
Publicacion tarjeta(const QString& id, const QString& proyecto = QStringLiteral("p1"),
                    EstadoPub estado = EstadoPub::idea, std::optional<double> orden = std::nullopt);

// Runs a task to its end or first suspension and keeps its result when it has one.
template <typename T> struct Resultado {
    std::shared_ptr<std::optional<T>> valor = std::make_shared<std::optional<T>>();
    QCoro::Task<> tarea;
    bool listo() const { return valor->has_value(); }
    const T& operator*() const { return **valor; }
};

template <typename T> Resultado<T> correr(QCoro::Task<T> t) {
    Resultado<T> r;
    r.tarea = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> v) -> QCoro::Task<> {
        *v = co_await std::move(t);
    }(std::move(t), r.valor);
    return r;
}

inline Resultado<bool> correr(QCoro::Task<> t) {
    return correr([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(t)));
}
