#include "BackendDePrueba.h"
#include "Esperar.h"
#include "SocialUI/actualizaciones/Actualizaciones.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The whole road of an update through the test backend: the maker signs build 7 and publishes its archive and
// feed with the project's scripts into the public bucket "descargas"; the updater of the installed build 6
// reads the feed through the gateway, downloads, unpacks and verifies, and hands the copy to the swap script,
// which puts build 7 in place once the application has ended and, on a restart, starts it.
class PruebaExtremoActualizaciones : public QObject {
    Q_OBJECT

    BackendDePrueba bd_;
    QTemporaryDir dir_;
    const QString app_ = QStringLiteral("Pelmaro Social.app");
    const QString firmar_ = qEnvironmentVariable("PELMARO_FIRMAR");

    QString ruta(const QString& r) const { return dir_.filePath(r); }
    static bool correr(const QString& programa, const QStringList& argumentos,
                       const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment()) {
        QProcess p;
        p.setProcessEnvironment(entorno);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(programa, argumentos);
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    static bool escribir(const QString& r, const QByteArray& datos) {
        QDir().mkpath(QFileInfo(r).absolutePath());
        QFile f(r);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(datos) == datos.size();
    }
    static QByteArray leer(const QString& r) {
        QFile f(r);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A bundle of build `n` whose program records its start in `marca`.
    bool paquete(const QString& raiz, int n, const QString& marca) {
        return escribir(raiz + QStringLiteral("/Info.json"),
                        QJsonDocument(
                            QJsonObject{
                                {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.%1").arg(n)},
                                {QStringLiteral("CFBundleVersion"), QString::number(n)},
                                {QStringLiteral("CFBundleIdentifier"), QStringLiteral("social.prueba")}})
                            .toJson()) &&
               escribir(raiz + QStringLiteral("/bin/pelmaro-social"),
                        QStringLiteral("#!/bin/sh\necho %1 > '%2'\n").arg(n).arg(marca).toUtf8()) &&
               QFile::setPermissions(raiz + QStringLiteral("/bin/pelmaro-social"),
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool publicar(const QString& archivo, const QString& nombre) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("PELMARO_ALMACEN"),
                 bd_.ajuste(QStringLiteral("PELMARO_PRUEBA_DIR")) + QStringLiteral("/almacen"));
        e.insert(QStringLiteral("PELMARO_PUBLICAR_BD"), bd_.ajuste(QStringLiteral("PELMARO_PRUEBA_BD")));
        return correr(
            QStringLiteral("bash"),
            {qEnvironmentVariable("PELMARO_RAIZ") + QStringLiteral("/scripts/publicar"), archivo, nombre}, e);
    }

private slots:
    void initTestCase() {
        QVERIFY2(bd_.leer(), "el backend de prueba no tiene gateway");
        QVERIFY(QFileInfo(firmar_).isExecutable());
    }

    void actualizarDeSeisASiete_data() {
        QTest::addColumn<bool>("reiniciar");
        QTest::newRow("installed at quit") << false;
        QTest::newRow("restart") << true;
    }
    void actualizarDeSeisASiete() {
        QFETCH(bool, reiniciar);
        const QString caso = reiniciar ? QStringLiteral("reinicio") : QStringLiteral("salida");
        const QString base = ruta(caso);
        const QString marca = base + QStringLiteral("/abierta");
        QVERIFY(QDir().mkpath(base));
        for (const char* k : {"ancla", "equipo"})
            QVERIFY(correr(firmar_, {QStringLiteral("claves"),
                                     base + u'/' + QLatin1String(k) + QStringLiteral(".priv"),
                                     base + u'/' + QLatin1String(k) + QStringLiteral(".pub")}));
        QVERIFY(correr(firmar_, {QStringLiteral("certificado"), base + QStringLiteral("/ancla.priv"),
                                 QStringLiteral("ABCDE12345"), base + QStringLiteral("/equipo.pub"),
                                 base + QStringLiteral("/cert")}));
        // The maker: build 7, signed, archived and published with its feed record.
        const QString nueva = base + QStringLiteral("/fuente/") + app_;
        QVERIFY(paquete(nueva, 7, marca));
        QVERIFY(correr(firmar_, {QStringLiteral("firmar"), nueva, base + QStringLiteral("/equipo.priv"),
                                 base + QStringLiteral("/cert"), QStringLiteral("social.prueba")}));
        const QString archivo = QStringLiteral("PelmaroSocial-%1-7.tar.gz").arg(caso);
        QVERIFY(correr(firmar_, {QStringLiteral("archivar"), nueva, base + u'/' + archivo}));
        QVERIFY(publicar(base + u'/' + archivo, archivo));
        const QString publica = bd_.url() + QStringLiteral("/storage/v1/object/public/descargas/");
        QVERIFY(escribir(base + QStringLiteral("/version.json"),
                         QJsonDocument(VersionPublicada{QStringLiteral("1.7"), 7, QStringLiteral("Notas"),
                                                        publica + archivo}
                                           .aJson())
                             .toJson()));
        QVERIFY(publicar(base + QStringLiteral("/version.json"), QStringLiteral("version.json")));

        // The installed build 6.
        const QString instalada = base + QStringLiteral("/instalada/") + app_;
        QVERIFY(paquete(instalada, 6, marca));
        QFile anclaPub(base + QStringLiteral("/ancla.pub"));
        QVERIFY(anclaPub.open(QIODevice::ReadOnly));
        Actualizaciones::Entorno e;
        e.version = QStringLiteral("1.6");
        e.compilacion = 6;
        e.paquete = instalada;
        e.reemplazable = true;
        e.base = QUrl(bd_.url());
        e.carpeta = base + QStringLiteral("/cache/VarovirIraroz/actualizacion");
        e.extractor = qEnvironmentVariable("PELMARO_DESEMPACAR");
        e.requisito = {QByteArray::fromBase64(anclaPub.readAll().trimmed()), QStringLiteral("ABCDE12345"),
                       QStringLiteral("social.prueba")};
        e.ventanaReinicio = std::chrono::milliseconds(0);
        e.esperaReinicio = std::chrono::milliseconds(0);
        QStringList entregado;
        e.lanzar = [&](const QString& programa, const QStringList& argumentos) {
            entregado = QStringList{programa} + argumentos;
            return true;
        };
        int salidas = 0;
        e.salir = [&] { ++salidas; };
        Actualizaciones act(e);
        QCOMPARE(esperar(act.revisar(false)), Actualizaciones::Resultado::nueva);
        QCOMPARE(act.estado().caso, Actualizaciones::Caso::lista);
        if (reiniciar) {
            act.reiniciar();
            QTRY_COMPARE(salidas, 1);
        } else {
            act.instalarAlSalir();
        }
        QCOMPARE(entregado.size(), 6);
        QCOMPARE(entregado.value(3), QStringLiteral("actualizar"));
        QCOMPARE(entregado.value(4), instalada);

        // The script waits for the application's process: a stand-in ends here, the script then swaps.
        QProcess aplicacion;
        aplicacion.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(aplicacion.waitForStarted());
        QProcess guion;
        guion.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), Actualizaciones::guion(aplicacion.processId(), reiniciar),
                     entregado.value(3), entregado.value(4), entregado.value(5)});
        QVERIFY(guion.waitForStarted());
        aplicacion.kill();
        QVERIFY(aplicacion.waitForFinished());
        QVERIFY(guion.waitForFinished(60000));
        QCOMPARE(QJsonDocument::fromJson(leer(instalada + QStringLiteral("/Info.json")))
                     .object()
                     .value(QStringLiteral("CFBundleVersion"))
                     .toString(),
                 QStringLiteral("7"));
        QVERIFY(!QFileInfo::exists(instalada + QStringLiteral(".anterior")));
        if (reiniciar)
            QTRY_COMPARE_WITH_TIMEOUT(leer(marca).trimmed(), QByteArray("7"), 30000);
        else
            QVERIFY(!QFileInfo::exists(marca));
    }
};

QTEST_GUILESS_MAIN(PruebaExtremoActualizaciones)
#include "PruebaExtremoActualizaciones.moc"
