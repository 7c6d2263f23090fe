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
        EnMarcha m(bd);
        QVERIFY(arrancar(m));

        if (!conServidor) {
            m.gateway.parar();
        }
        m.app.write("editar " + m.id.toUtf8() + " Pedido al terminar\n");
        QTRY_VERIFY2_WITH_TIMEOUT(m.salida.contains("editado\n"), m.salida.constData(), 30000);
        m.app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(m.app.state() == QProcess::NotRunning, 30000);
        QCOMPARE(m.app.exitStatus(), QProcess::NormalExit);
        if (m.app.exitCode() != 0) {
            // All of it: a sanitizer's report is longer than a failure's message keeps.
            qWarning("%s", m.errores.constData());
        }
        QVERIFY2(m.app.exitCode() == 0, m.errores.constData());

        const QByteArray sinEnviar = "Cambio sin enviar: publicaciones " + m.id.toUtf8() + " (pedido)";
        if (conServidor) {
            QCOMPARE(pedido(m.id), QStringLiteral("Pedido al terminar"));
            QVERIFY2(!m.errores.contains("Cambio sin enviar"), m.errores.constData());
        } else {
            QVERIFY2(m.errores.contains(sinEnviar), m.errores.constData());
            // What was logged never reached the database.
            QVERIFY(m.gateway.arrancar());
            QCOMPARE(pedido(m.id), QStringLiteral("Antes"));
        }
    }

    // The gateway frozen (its port takes the request, and nothing answers): the first edit goes out and
    // hangs, the second waits behind it. The log tells the one sent without an answer apart from the one
    // never sent, and once the gateway runs again the database bears each line out: what was never sent is
    // not there.
    void terminarConServidorCongelado() {
        EnMarcha m(bd);
        QVERIFY(arrancar(m));

        QVERIFY(m.gateway.congelar());
        m.app.write("editar " + m.id.toUtf8() + " Pedido congelado\n");
        QTRY_VERIFY2_WITH_TIMEOUT(m.salida.contains("enviado\n"), m.salida.constData(), 30000);
        m.app.write("texto " + m.id.toUtf8() + " Texto sin enviar\n");
        QTRY_VERIFY2_WITH_TIMEOUT(m.salida.count("editado\n") == 2, m.salida.constData(), 30000);
        m.app.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(m.app.state() == QProcess::NotRunning, 60000);
        QCOMPARE(m.app.exitStatus(), QProcess::NormalExit);
        QVERIFY2(m.app.exitCode() == 0, m.errores.constData());

        const QByteArray sinRespuesta =
            "Cambio enviado sin respuesta (puede haberse guardado): publicaciones " + m.id.toUtf8() +
            " (pedido)";
        const QByteArray sinEnviar = "Cambio sin enviar: publicaciones " + m.id.toUtf8() + " (texto)";
        QVERIFY2(m.errores.contains(sinRespuesta), m.errores.constData());
        QVERIFY2(m.errores.contains(sinEnviar), m.errores.constData());
        QCOMPARE(m.errores.count("Cambio "), 2);

        // The gateway runs what it holds; once it answers a new request and the database runs no update of
        // the card, whatever was sent has landed or never will.
        QVERIFY(m.gateway.reanudar());
        try {
            StoreReal despues(m.gateway.cliente(m.cuenta.memoria));
            despues.entrar(m.cuenta.id);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        QTRY_COMPARE_WITH_TIMEOUT(
            bd.sql(
                QStringLiteral("select count(*) from pg_stat_activity where state <> 'idle' and query ilike "
                               "'%update%publicaciones%' and pid <> pg_backend_pid()")),
            QStringLiteral("0"), 30000);
        const QString pedidoFinal = pedido(m.id);
        QVERIFY2(pedidoFinal == QStringLiteral("Antes") || pedidoFinal == QStringLiteral("Pedido congelado"),
                 qPrintable(pedidoFinal));
        QCOMPARE(bd.sql(QStringLiteral("select texto from publicaciones where id = '%1'").arg(m.id)),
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

    // A gateway of the test's own, a stored card (`id`) of the account's, and the application's process over
    // them showing the workspace, with what it writes gathered.
    struct EnMarcha {
        GatewayPropio gateway;
        BackendDePrueba::Cuenta cuenta;
        QString id;
        QTemporaryDir casa;
        QProcess app;
        QByteArray salida;
        QByteArray errores;
        explicit EnMarcha(const BackendDePrueba& bd) : gateway(bd) {}
    };

    bool arrancar(EnMarcha& m) {
        if (!m.gateway.arrancar()) {
            return false;
        }
        m.cuenta = bd.cuenta(QStringLiteral("ana"));
        m.id = tarjetaGuardada(m.gateway, m.cuenta);
        if (m.id.isEmpty()) {
            return false;
        }
        arrancarConductor(m.app, m.casa, m.gateway, m.cuenta, m.salida, m.errores);
        if (!QTest::qWaitFor([&] { return m.salida.contains("lista\n"); }, 30000)) {
            qWarning("%s", m.errores.constData());
            return false;
        }
        return true;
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
