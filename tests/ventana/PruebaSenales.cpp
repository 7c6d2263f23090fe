// SIGTERM (a system shutdown or logout) quits the application's own process in order, on the real backend:
// the waiting edit goes out first when the backend answers, and when it does not, the log names the card and
// the field left unsent. Every check reads the database.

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
        QString id;
        try {
            StoreReal preparado(gateway.cliente(cuenta.memoria));
            preparado.entrar(cuenta.id);
            preparado.crearProyecto(bd, QStringLiteral("Señales"));
            preparado.store->nuevaPublicacion(EstadoPub::idea, std::nullopt);
            Publicacion tarjeta = *preparado.store->nueva();
            tarjeta.titulo = QStringLiteral("Por terminar");
            tarjeta.pedido = QStringLiteral("Antes");
            preparado.store->crear(tarjeta);
            id = tarjeta.id;
            QTRY_VERIFY_WITH_TIMEOUT(!preparado.store->hayEscrituras(), 30000);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        QCOMPARE(pedido(id), QStringLiteral("Antes"));

        QTemporaryDir casa;
        QProcess app;
        auto entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("HOME"), casa.path());
        entorno.insert(QStringLiteral("XDG_CONFIG_HOME"), casa.filePath(QStringLiteral("config")));
        entorno.insert(QStringLiteral("PELMARO_URL"), gateway.url());
        entorno.insert(QStringLiteral("PELMARO_CLAVE_PUBLICA"), bd.clave());
        entorno.insert(QStringLiteral("PELMARO_PRUEBA_CORREO"), cuenta.correo);
        entorno.insert(QStringLiteral("PELMARO_PRUEBA_CONTRASENA"), cuenta.contrasena);
        app.setProcessEnvironment(entorno);
        QByteArray salida;
        QByteArray errores;
        QObject::connect(&app, &QProcess::readyReadStandardOutput,
                         [&] { salida += app.readAllStandardOutput(); });
        QObject::connect(&app, &QProcess::readyReadStandardError,
                         [&] { errores += app.readAllStandardError(); });
        app.start(qEnvironmentVariable("PELMARO_CONDUCTOR"), {});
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

private:
    QString pedido(const QString& id) const {
        return bd.sql(QStringLiteral("select pedido from publicaciones where id = '%1'").arg(id));
    }
};

QTEST_MAIN(PruebaSenales)
#include "PruebaSenales.moc"
