#include "Archivos.h"
#include "BackendDePrueba.h"
#include "Esperar.h"
#include "Plataforma/sistema/Paquete.h"
#include "SocialUI/actualizaciones/Actualizaciones.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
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

    using Caso = Actualizaciones::Caso;
    using Resultado = Actualizaciones::Resultado;

    BackendDePrueba bd_;
    QTemporaryDir dir_;
    const QString app_ = QStringLiteral("Pelmaro Social.app");
    const QString equipo_ = QStringLiteral("ABCDE12345");
    const QString identificador_ = QStringLiteral("social.prueba");
    const QString firmar_ = qEnvironmentVariable("PELMARO_FIRMAR");
    const QString conductor_ = qEnvironmentVariable("PELMARO_CONDUCTOR");

    QString ruta(const QString& r) const { return dir_.filePath(r); }
    QString publica() const { return bd_.url() + QStringLiteral("/storage/v1/object/public/descargas/"); }
    static bool ejecutable(const QString& r, const QByteArray& datos) {
        return escribir(r, datos) &&
               QFile::setPermissions(r, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static bool informacion(const QString& raiz, int n) {
        return escribir(
            raiz + QStringLiteral("/Info.json"),
            QJsonDocument(
                QJsonObject{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.%1").arg(n)},
                            {QStringLiteral("CFBundleVersion"), QString::number(n)},
                            {QStringLiteral("CFBundleIdentifier"), QStringLiteral("social.prueba")}})
                .toJson());
    }
    // A bundle of build `n` whose program adds a line with its build number to `marca` when it starts.
    static bool paquete(const QString& raiz, int n, const QString& marca) {
        return informacion(raiz, n) &&
               ejecutable(raiz + QStringLiteral("/bin/pelmaro-social"),
                          QStringLiteral("#!/bin/sh\necho %1 >> '%2'\n").arg(n).arg(marca).toUtf8());
    }
    // Every entry under `raiz`: its path, permissions and the hash of its content, sorted.
    static QStringList instantanea(const QString& raiz) {
        QStringList r;
        QDirIterator it(raiz, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo i(it.next());
            const QByteArray contenido = i.isSymLink() ? QFile::encodeName(i.symLinkTarget())
                                         : i.isDir()   ? "carpeta"
                                                       : leer(i.filePath());
            r << QDir(raiz).relativeFilePath(i.filePath()) + u' ' +
                     QString::number(int(i.permissions()), 16) + u' ' +
                     QString::fromLatin1(
                         QCryptographicHash::hash(contenido, QCryptographicHash::Sha256).toHex());
        }
        r.sort();
        return r;
    }
    FirmaPaquete::Requisito requisito() const {
        return {QByteArray::fromBase64(leer(ruta(QStringLiteral("ancla.pub"))).trimmed()), equipo_,
                identificador_};
    }

    // The maker's side, with scripts/publicar as the database owner into the fixture's storage.
    QString almacen() const {
        return bd_.ajuste(QStringLiteral("PELMARO_PRUEBA_DIR")) + QStringLiteral("/almacen");
    }
    bool publicar(const QString& archivo, const QString& nombre) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("PELMARO_ALMACEN"), almacen());
        e.insert(QStringLiteral("PELMARO_PUBLICAR_BD"), bd_.ajuste(QStringLiteral("PELMARO_PRUEBA_BD")));
        return correr(
            QStringLiteral("bash"),
            {qEnvironmentVariable("PELMARO_RAIZ") + QStringLiteral("/scripts/publicar"), archivo, nombre}, e);
    }
    bool publicarFeed(const QByteArray& cuerpo) {
        const QString feed = ruta(QStringLiteral("version.json"));
        return escribir(feed, cuerpo) && publicar(feed, QStringLiteral("version.json"));
    }
    void retirarFeed() {
        bd_.sql(QStringLiteral(
            "delete from storage.objetos where cubeta = 'descargas' and ruta = 'version.json'"));
        QFile::remove(almacen() + QStringLiteral("/descargas/version.json"));
    }
    // Signs the bundle `fuente` of build `n` with the team's key, archives it and publishes the archive and
    // the feed record that names it.
    bool publicarCompilacion(const QString& fuente, int n, const QString& archivo) {
        const QString salida = ruta(archivo);
        const VersionPublicada v{QStringLiteral("1.%1").arg(n), n, QStringLiteral("Notas"),
                                 publica() + archivo};
        return correr(firmar_, {QStringLiteral("firmar"), fuente, ruta(QStringLiteral("equipo.priv")),
                                ruta(QStringLiteral("cert")), identificador_}) &&
               correr(firmar_, {QStringLiteral("archivar"), fuente, salida}) && publicar(salida, archivo) &&
               publicarFeed(QJsonDocument(v.aJson()).toJson());
    }

private slots:
    void initTestCase() {
        QVERIFY2(bd_.leer(), "el backend de prueba no tiene gateway");
        QVERIFY(QFileInfo(firmar_).isExecutable());
        QVERIFY(QFileInfo(conductor_).isExecutable());
        // A throwaway anchor, and the team certificate it signs.
        for (const char* k : {"ancla", "equipo"})
            QVERIFY(
                correr(firmar_, {QStringLiteral("claves"), ruta(QLatin1String(k) + QStringLiteral(".priv")),
                                 ruta(QLatin1String(k) + QStringLiteral(".pub"))}));
        QVERIFY(correr(firmar_, {QStringLiteral("certificado"), ruta(QStringLiteral("ancla.priv")), equipo_,
                                 ruta(QStringLiteral("equipo.pub")), ruta(QStringLiteral("cert"))}));
    }

    // The check of build 6 against the feed on the gateway, one published record after another. Each row
    // starts from the state the row before left, so a check that cannot read the feed or finds nothing newer
    // must bring back what was shown before it (nothing, or the manual download).
    void revisarElFeedPublicado() {
        const VersionPublicada siete{QStringLiteral("1.7"), 7, QStringLiteral("Notas de la 1.7"),
                                     publica() + QStringLiteral("no-existe-7.tar.gz")};
        VersionPublicada seis = siete;
        seis.version = QStringLiteral("1.6");
        seis.compilacion = 6;
        QJsonObject sinNotas = siete.aJson();
        sinNotas.remove(QStringLiteral("notas"));
        sinNotas.insert(QStringLiteral("compilacion"), 8);
        QJsonObject compilacionTexto = siete.aJson();
        compilacionTexto.insert(QStringLiteral("compilacion"), QStringLiteral("8"));
        const auto json = [](const QJsonObject& o) { return std::optional(QJsonDocument(o).toJson()); };
        const Actualizaciones::Estado nada;
        const Actualizaciones::Estado manual{Caso::manual, siete};
        struct Paso {
            const char* nombre;
            std::optional<QByteArray> feed; // none: nothing published under the feed's name
            bool aMano;
            Resultado resultado;
            Actualizaciones::Estado estado;
        };
        const Paso pasos[] = {
            {"nothing published (404)", std::nullopt, true, Resultado::sinConexion, nada},
            {"newer build, not replaceable", json(siete.aJson()), true, Resultado::nueva, manual},
            {"same build keeps manual", json(seis.aJson()), true, Resultado::alDia, manual},
            {"same build, background check", json(seis.aJson()), false, Resultado::alDia, manual},
            {"404 keeps manual", std::nullopt, true, Resultado::sinConexion, manual},
            {"record without notas", json(sinNotas), true, Resultado::sinConexion, manual},
            {"compilacion as text", json(compilacionTexto), true, Resultado::sinConexion, manual},
            {"not JSON", std::optional(QByteArray("<html>")), true, Resultado::sinConexion, manual},
        };

        Actualizaciones::Entorno e;
        e.version = QStringLiteral("1.6");
        e.compilacion = 6;
        e.paquete = ruta(QStringLiteral("revisar/") + app_);
        e.reemplazable = false;
        e.base = QUrl(bd_.url());
        e.carpeta = ruta(QStringLiteral("revisar/cache/VarovirIraroz/actualizacion"));
        Actualizaciones act(e);
        QList<int> vistos;
        connect(&act, &Actualizaciones::estadoCambiado, this,
                [&] { vistos << static_cast<int>(act.estado().caso); });
        for (const Paso& p : pasos) {
            qInfo("%s", p.nombre);
            if (p.feed)
                QVERIFY(publicarFeed(*p.feed));
            else
                retirarFeed();
            const Actualizaciones::Estado antes = act.estado();
            vistos.clear();
            QCOMPARE(esperar(act.revisar(p.aMano)), p.resultado);
            QVERIFY(act.estado() == p.estado);
            // A check the person asked for shows that it is looking, then its answer.
            if (p.aMano)
                QCOMPARE(vistos,
                         (QList<int>{static_cast<int>(Caso::buscando), static_cast<int>(p.estado.caso)}));
            else if (antes == p.estado)
                QVERIFY(vistos.isEmpty());
        }
        // Nothing was downloaded: the update folder was never made.
        QVERIFY(!QFileInfo::exists(e.carpeta));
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
        // The maker: build 7, signed, archived and published with its feed record.
        const QString nueva = base + QStringLiteral("/fuente/") + app_;
        QVERIFY(paquete(nueva, 7, marca));
        QVERIFY(publicarCompilacion(nueva, 7, QStringLiteral("PelmaroSocial-%1-7.tar.gz").arg(caso)));

        // The installed build 6.
        const QString instalada = base + QStringLiteral("/instalada/") + app_;
        QVERIFY(paquete(instalada, 6, marca));
        Actualizaciones::Entorno e;
        e.version = QStringLiteral("1.6");
        e.compilacion = 6;
        e.paquete = instalada;
        e.reemplazable = true;
        e.base = QUrl(bd_.url());
        e.carpeta = base + QStringLiteral("/cache/VarovirIraroz/actualizacion");
        e.extractor = qEnvironmentVariable("PELMARO_DESEMPACAR");
        e.requisito = requisito();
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

    // The installed application itself: build 6's program is the driver of the real updater, made from the
    // running bundle like the application's own. It checks, downloads, verifies, hands over to the swap
    // script and quits; the script reopens whatever then lies at the bundle's place, which records its start.
    void conductor_data() {
        QTest::addColumn<bool>("copiaFalla");
        QTest::newRow("swapped and reopened") << false;
        QTest::newRow("failed copy reopens build 6") << true;
    }
    void conductor() {
        QFETCH(bool, copiaFalla);
        const QString base =
            ruta(copiaFalla ? QStringLiteral("conductor-falla") : QStringLiteral("conductor"));
        const QString instalada = base + QStringLiteral("/instalada/") + app_;
        // The driver writes its start beside its bundle; build 7's stand-in writes there too.
        const QString marca = base + QStringLiteral("/instalada/abierta");
        const QString fuente = base + QStringLiteral("/fuente/") + app_;
        QVERIFY(paquete(fuente, 7, marca));
        QVERIFY(publicarCompilacion(
            fuente, 7, QStringLiteral("PelmaroSocial-%1-7.tar.gz").arg(QFileInfo(base).fileName())));
        QVERIFY(informacion(instalada, 6));
        QVERIFY(QDir().mkpath(instalada + QStringLiteral("/bin")));
        QVERIFY(QFile::copy(conductor_, instalada + QStringLiteral("/bin/pelmaro-social")));
        QVERIFY(QFile::copy(qEnvironmentVariable("PELMARO_DESEMPACAR"),
                            instalada + QStringLiteral("/bin/pelmaro-desempacar")));
        const QStringList antes = instantanea(instalada);

        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_CACHE_HOME"), base + QStringLiteral("/cache"));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
        e.insert(QStringLiteral("PELMARO_URL"), bd_.url());
        if (copiaFalla) {
            // A copy that breaks halfway: it leaves part of the new bundle at the bundle's place and fails.
            QVERIFY(
                ejecutable(base + QStringLiteral("/falla/cp"),
                           "#!/bin/sh\nfor ultimo; do :; done\n"
                           "mkdir -p \"$ultimo/bin\" && echo parcial > \"$ultimo/bin/parcial\"\nexit 1\n"));
            e.insert(QStringLiteral("PATH"),
                     base + QStringLiteral("/falla:") + e.value(QStringLiteral("PATH")));
        }
        QVERIFY(correr(instalada + QStringLiteral("/bin/pelmaro-social"),
                       {ruta(QStringLiteral("ancla.pub")), equipo_, identificador_}, e));

        QTRY_COMPARE_WITH_TIMEOUT(leer(marca), copiaFalla ? QByteArray("6\n") : QByteArray("7\n"), 60000);
        QVERIFY(!QFileInfo::exists(instalada + QStringLiteral(".anterior")));
        const QString copia = base + QStringLiteral("/cache/VarovirIraroz/actualizacion/") + app_;
        if (copiaFalla) {
            QCOMPARE(instantanea(instalada), antes);
            // The staged copy stays until the next preparation clears the update folder.
            QVERIFY(QFileInfo::exists(copia));
        } else {
            QCOMPARE(Paquete::compilacion(Paquete::informacion(instalada)), 7);
            QCOMPARE(FirmaPaquete::verificar(instalada, requisito()), QString());
            QVERIFY(!QFileInfo::exists(copia));
        }
    }
};

QTEST_GUILESS_MAIN(PruebaExtremoActualizaciones)
#include "PruebaExtremoActualizaciones.moc"
