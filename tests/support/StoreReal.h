#pragma once

#include "BackendDePrueba.h"
#include "Banco.h"
#include "SocialData/ServidorHttp.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>

// A store on the real clock over its own client of the test backend, with throwaway settings. Its steps
// throw when the backend does not answer in time, so a test fails at the step that stalled.
struct StoreReal {
    QTemporaryDir dir;
    QSettings ajustes{dir.filePath(QStringLiteral("a.ini")), QSettings::IniFormat};
    std::unique_ptr<ServidorHttp> servidor;
    std::unique_ptr<Store> store;
    explicit StoreReal(std::unique_ptr<ServidorHttp> s) : servidor(std::move(s)) {
        store = std::make_unique<Store>(*servidor, nullptr, &ajustes);
    }

    // Signs in as `persona` and waits for the first load to end.
    void entrar(const QString& persona) {
        auto entrada = correr(store->entrar(persona));
        if (!QTest::qWaitFor([&] { return entrada.listo(); }, 15000))
            throw std::runtime_error("la entrada no terminó");
    }

    // Waits until the change listener has joined.
    void escuchar() {
        if (!QTest::qWaitFor([&] { return store->escuchando(); }, 15000))
            throw std::runtime_error("el store no escucha cambios");
    }

    // A new project of this store's own, once the backend has its row; its id.
    QString crearProyecto(const BackendDePrueba& bd, const QString& nombre,
                          const QString& simbolo = QStringLiteral("star"),
                          ColorProyecto color = ColorProyecto::azul) {
        store->crearProyecto(nombre, simbolo, color);
        if (!store->proyectoID())
            throw std::runtime_error("el proyecto nuevo no quedó elegido");
        const QString id = *store->proyectoID();
        const QString fila = QStringLiteral("select count(*) from proyectos where id = '%1'").arg(id);
        if (!QTest::qWaitFor([&] { return bd.sql(fila) == QStringLiteral("1"); }, 15000))
            throw std::runtime_error("el proyecto no llegó al backend");
        return id;
    }
};

// One person on two devices: a new account whose own client serves the first store and a second sign-in of
// the same person the second. Neither store has signed in yet.
struct DosStores {
    QString persona;
    StoreReal uno;
    StoreReal dos;

    DosStores(const BackendDePrueba& bd, BackendDePrueba::Cuenta cuenta)
        : persona(cuenta.id), uno(std::move(cuenta.servidor)), dos(otroCliente(bd, cuenta)) {}

private:
    static std::unique_ptr<ServidorHttp> otroCliente(const BackendDePrueba& bd,
                                                     const BackendDePrueba::Cuenta& cuenta) {
        auto segundo = bd.cliente(std::make_shared<SesionEnMemoria>());
        if (esperar(segundo->iniciarSesion(cuenta.correo, cuenta.contrasena)) != cuenta.id)
            throw std::runtime_error("la segunda sesión es de otra persona");
        return segundo;
    }
};
