// SIGTERM (a system shutdown or logout) quits the application's own process in order, on the real backend:
// the waiting edit goes out first when the backend answers, and when it does not, the log names the card and
// the field left unsent, apart from what was sent and not answered. Every check reads the database.

#include "GatewayPropio.h"
#include "StoreReal.h"

#include <QProcess>
#include <QTest>

class PruebaSenales : public QObject {
    Q_OBJECT

    BackendDePrueba bd;

private slots:
    void initTestCase() {
        if (!bd.leer()) {
            QFAIL("el backend de prueba no tiene gateway");
        }
    }

    void terminarConEdicionPendiente_data() {
        QTest::addColumn<bool>("conServidor");
        QTest::newRow("backend answers: the edit is sent before quitting") << true;
        QTest::newRow("backend away: the edit is logged by card and field") << false;
    }

    void terminarConEdicionPendiente() {
        QFETCH(bool, conServidor);
        GatewayPropio gateway(bd);
        QVERIFY(gateway.arrancar());
        auto cuenta = bd.cuenta(QStringLiteral("ana"));
        const QString id = tarjetaGuardada(gateway, cuenta);
        QVERIFY(!id.isEmpty());

        QTemporaryDir casa;
        QProcess app;
        QByteArray salida;
        QByteArray errores;
        arrancarConductor(app, casa, gateway, cuenta, salida, errores);
        QTRY_VERIFY2_WITH_TIMEOUT(salida.contains("lista\n"), errores.constData(), 30000);

        if (!conServidor) {
            gateway.parar();
        }
        app.write("editar " + id.toUtf8() + " Pedido al terminar\n");
        QTRY_VERIFY2_WITH_TIMEOUT(salida.contains("editado\n"), salida.constData(), 30000);
        app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, 30000);
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        if (app.exitCode() != 0) {
            // All of it: a sanitizer's report is longer than a failure's message keeps.
            qWarning("%s", errores.constData());
        }
        QVERIFY2(app.exitCode() == 0, errores.constData());

        const QByteArray sinEnviar = "Cambio sin enviar: publicaciones " + id.toUtf8() + " (pedido)";
        if (conServidor) {
            QCOMPARE(pedido(id), QStringLiteral("Pedido al terminar"));
            QVERIFY2(!errores.contains("Cambio sin enviar"), errores.constData());
        } else {
            QVERIFY2(errores.contains(sinEnviar), errores.constData());
            // What was logged never reached the database.
            QVERIFY(gateway.arrancar());
            QCOMPARE(pedido(id), QStringLiteral("Antes"));
        }
    }

    // The gateway frozen (its port takes the request, and nothing answers): the first edit goes out and
    // hangs, the second waits behind it. The log tells the one sent without an answer apart from the one
    // never sent, and once the gateway runs again the database bears each line out: what was never sent is
    // not there.
    void terminarConServidorCongelado() {
        GatewayPropio gateway(bd);
        QVERIFY(gateway.arrancar());
        auto cuenta = bd.cuenta(QStringLiteral("ana"));
        const QString id = tarjetaGuardada(gateway, cuenta);
        QVERIFY(!id.isEmpty());

        QTemporaryDir casa;
        QProcess app;
        QByteArray salida;
        QByteArray errores;
        arrancarConductor(app, casa, gateway, cuenta, salida, errores);
        QTRY_VERIFY2_WITH_TIMEOUT(salida.contains("lista\n"), errores.constData(), 30000);

        QVERIFY(gateway.congelar());
        app.write("editar " + id.toUtf8() + " Pedido congelado\n");
        QTRY_VERIFY2_WITH_TIMEOUT(salida.contains("enviado\n"), salida.constData(), 30000);
        app.write("texto " + id.toUtf8() + " Texto sin enviar\n");
        QTRY_VERIFY2_WITH_TIMEOUT(salida.count("editado\n") == 2, salida.constData(), 30000);
        app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, 60000);
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY2(app.exitCode() == 0, errores.constData());

        const QByteArray sinRespuesta =
            "Cambio enviado sin respuesta (puede haberse guardado): publicaciones " + id.toUtf8() +
            " (pedido)";
        const QByteArray sinEnviar = "Cambio sin enviar: publicaciones " + id.toUtf8() + " (texto)";
        QVERIFY2(errores.contains(sinRespuesta), errores.constData());
        QVERIFY2(errores.contains(sinEnviar), errores.constData());
        QCOMPARE(errores.count("Cambio "), 2);

        // The gateway runs what it holds; once it answers a new request and the database runs no update of
        // the card, whatever was sent has landed or never will.
        QVERIFY(gateway.reanudar());
        try {
            StoreReal despues(gateway.cliente(cuenta.memoria));
            despues.entrar(cuenta.id);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        QTRY_COMPARE_WITH_TIMEOUT(
            bd.sql(
                QStringLiteral("select count(*) from pg_stat_activity where state <> 'idle' and query ilike "
                               "'%update%publicaciones%' and pid <> pg_backend_pid()")),
            QStringLiteral("0"), 30000);
        const QString pedidoFinal = pedido(id);
        QVERIFY2(pedidoFinal == QStringLiteral("Antes") || pedidoFinal == QStringLiteral("Pedido congelado"),
                 qPrintable(pedidoFinal));
        QCOMPARE(bd.sql(QStringLiteral("select texto from publicaciones where id = '%1'").arg(id)),
                 QStringLiteral("Texto antes"));
    }

private:
    // A stored card of a new project of the account's (request "Antes", text "Texto antes"); empty when the
    // backend did not take it.
    QString tarjetaGuardada(const GatewayPropio& gateway, const BackendDePrueba::Cuenta& cuenta) const {
        try {
            StoreReal preparado(gateway.cliente(cuenta.memoria));
            preparado.entrar(cuenta.id);
            preparado.crearProyecto(bd, QStringLiteral("Señales"));
            preparado.store->nuevaPublicacion(EstadoPub::idea, std::nullopt);
            Publicacion tarjeta = *preparado.store->nueva();
            tarjeta.titulo = QStringLiteral("Por terminar");
            tarjeta.pedido = QStringLiteral("Antes");
            tarjeta.texto = QStringLiteral("Texto antes");
            preparado.store->crear(tarjeta);
            if (!QTest::qWaitFor([&] { return !preparado.store->hayEscrituras(); }, 30000) ||
                pedido(tarjeta.id) != QStringLiteral("Antes")) {
                return {};
            }
            return tarjeta.id;
        } catch (const std::exception& e) {
            qWarning("%s", e.what());
            return {};
        }
    }

    // The application's process over the gateway, signed in as the account; what it writes is gathered.
    void arrancarConductor(QProcess& app, const QTemporaryDir& casa, const GatewayPropio& gateway,
                           const BackendDePrueba::Cuenta& cuenta, QByteArray& salida, QByteArray& errores) {
        auto entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("HOME"), casa.path());
        entorno.insert(QStringLiteral("XDG_CONFIG_HOME"), casa.filePath(QStringLiteral("config")));
        entorno.insert(QStringLiteral("PELMARO_URL"), gateway.url());
        entorno.insert(QStringLiteral("PELMARO_CLAVE_PUBLICA"), bd.clave());
        entorno.insert(QStringLiteral("PELMARO_PRUEBA_CORREO"), cuenta.correo);
        entorno.insert(QStringLiteral("PELMARO_PRUEBA_CONTRASENA"), cuenta.contrasena);
        app.setProcessEnvironment(entorno);
        QObject::connect(&app, &QProcess::readyReadStandardOutput,
                         [&] { salida += app.readAllStandardOutput(); });
        QObject::connect(&app, &QProcess::readyReadStandardError,
                         [&] { errores += app.readAllStandardError(); });
        app.start(qEnvironmentVariable("PELMARO_CONDUCTOR"), {});
    }

    QString pedido(const QString& id) const {
        return bd.sql(QStringLiteral("select pedido from publicaciones where id = '%1'").arg(id));
    }
};

QTEST_MAIN(PruebaSenales)
#include "PruebaSenales.moc"
