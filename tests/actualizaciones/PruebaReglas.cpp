/*
 * Runs as a console Qt Test program that feeds fixed inputs to the updater's helpers and compares
 * what comes back. Slots with a matching _data slot run once per row of that table; the others run
 * once. The class keeps no fields, so no test depends on another having run before it. Tests that
 * need the disk build their folders inside their own QTemporaryDir, which is removed when the test
 * returns. The swap script's test goes further and starts real processes, so its steps have to
 * happen in the order written.
 */
#include "Plataforma/desempacar/Desempacar.h"
#include "Plataforma/sistema/FirmaPaquete.h"
#include "Plataforma/sistema/Paquete.h"
#include "SocialUI/actualizaciones/Actualizaciones.h"
#include "SocialUI/actualizaciones/AvisoActualizacion.h"
#include "SocialUI/actualizaciones/Descarga.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// The updater's rules that need no network: build numbers, the published record, progress steps, the
// extractor's refusals, and the swap script run on throwaway folders.
class PruebaReglas : public QObject {
    Q_OBJECT

    static void escribir(const QString& ruta, const QByteArray& datos) {
        // Opening a file for writing doesn't create missing folders, so the parents are made
        // first; callers can then pass nested paths such as lib/largo directly.
        QDir().mkpath(QFileInfo(ruta).absolutePath());
        QFile f(ruta);
        // A failed QVERIFY returns from this helper only: the test is marked as failed, but the
        // caller carries on with its next line.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(datos);
    }
    static QByteArray leer(const QString& ruta) {
        QFile f(ruta);
        // The marker text keeps a missing file apart from an empty one, and lets a caller poll for
        // a file that hasn't been written yet.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no existe)");
    }

private slots:
    void compilacion_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<qint64>("numero");
        QTest::newRow("plain") << "42" << qint64(42);
        QTest::newRow("plus sign") << "+5" << qint64(5);
        QTest::newRow("minus sign") << "-3" << qint64(-3);
        // Text has to be a number as a whole: a parser that stops at the first wrong character
        // would give 12 here instead of 0.
        QTest::newRow("letters after digits") << "12a" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("sign alone") << "+" << qint64(0);
        QTest::newRow("space") << " 7" << qint64(0);
        QTest::newRow("dotted version") << "1.2" << qint64(0);
        // This is 2^63 - 1, the top of qint64. The next row is one higher and must give 0, neither
        // wrapping to a negative number nor stopping at the maximum.
        QTest::newRow("largest") << "9223372036854775807" << qint64(9223372036854775807LL);
        QTest::newRow("overflow") << "9223372036854775808" << qint64(0);
    }
    void compilacion() {
        QFETCH(QString, texto);
        QFETCH(qint64, numero);
        QCOMPARE(Paquete::leerCompilacion(texto), numero);
    }

    void informacionDelPaquete() {
        // With an empty record the version falls back to "dev" and the build to 0, the same value
        // that unreadable build text gives.
        QCOMPARE(Paquete::version({}), QStringLiteral("dev"));
        QCOMPARE(Paquete::compilacion({}), 0);
        QCOMPARE(Paquete::compilacion({{QStringLiteral("CFBundleVersion"), 7}}), 0); // a number, not text
        QCOMPARE(Paquete::compilacion({{QStringLiteral("CFBundleVersion"), QStringLiteral("7")}}), 7);
    }

    void reemplazable() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Pelmaro Social.app")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Pelmaro Social")));
        QVERIFY(Paquete::sePuedeReemplazar(dir.filePath(QStringLiteral("Pelmaro Social.app"))));
        QVERIFY(!Paquete::sePuedeReemplazar(dir.filePath(QStringLiteral("Pelmaro Social"))));
        // This folder is never created, so the .app ending alone is not enough; the row above
        // shows that existing alone is not enough either.
        QVERIFY(!Paquete::sePuedeReemplazar(dir.filePath(QStringLiteral("Otro.app"))));
    }

    void version_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("legible");
        QTest::newRow("all four")
            << QByteArray("{\"version\":\"1.2\",\"compilacion\":12,\"notas\":\"n\",\"url\":\"https://x/y\"}")
            << true;
        // Unknown keys are ignored and empty notes are accepted, while the next row shows that
        // leaving the notes key out makes the record unreadable.
        QTest::newRow("more keys")
            << QByteArray("{\"version\":\"1\",\"compilacion\":1,\"notas\":\"\",\"url\":\"u\",\"otra\":1}")
            << true;
        QTest::newRow("no notes") << QByteArray("{\"version\":\"1\",\"compilacion\":1,\"url\":\"u\"}")
                                  << false;
        QTest::newRow("build as text")
            << QByteArray("{\"version\":\"1\",\"compilacion\":\"1\",\"notas\":\"\",\"url\":\"u\"}") << false;
        // JSON has a single number type, so 1.5 passes a plain "is it a number" test; the build
        // must also be whole.
        QTest::newRow("fractional build")
            << QByteArray("{\"version\":\"1\",\"compilacion\":1.5,\"notas\":\"\",\"url\":\"u\"}") << false;
        QTest::newRow("version as number")
            << QByteArray("{\"version\":1,\"compilacion\":1,\"notas\":\"\",\"url\":\"u\"}") << false;
        QTest::newRow("an array") << QByteArray("[1]") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
    }
    void version() {
        QFETCH(QByteArray, json);
        QFETCH(bool, legible);
        QCOMPARE(VersionPublicada::desdeBytes(json).has_value(), legible);
    }

    void avanceEnPasos() {
        // Starting below zero makes the very first 0.0 count as a step. The loop never changes
        // this variable itself: informar has to store each reported value in it.
        double ultimo = -1;
        QList<double> informados;
        for (const double f : {0.0, 0.004, 0.009, 0.01, 0.015, 0.5, 0.995, 0.999, 1.0})
            if (Descarga::informar(f, ultimo))
                informados << f;
        // A value is reported once it is at least 0.01 past the last reported one: 0.004 and 0.009
        // are too close to 0.0, and 0.015 is too close to 0.01. The end is the exception: 1.0 is
        // only 0.005 past 0.995 and is still reported.
        QCOMPARE(informados, (QList<double>{0.0, 0.01, 0.5, 0.995, 1.0}));
        QCOMPARE(AvisoActualizacion::porcentaje(0.424), QStringLiteral("42 %"));
        QCOMPARE(AvisoActualizacion::porcentaje(0.996), QStringLiteral("100 %"));
        // 0.125 is exact in binary, so this is a true tie at 12.5, and it must round up to 13
        // rather than to the even 12.
        QCOMPARE(AvisoActualizacion::porcentaje(0.125), QStringLiteral("13 %"));
    }

    void desempacarRechaza_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<uint>("tipo");
        QTest::addColumn<uint>("modo");
        QTest::addColumn<bool>("duro");
        QTest::addColumn<QString>("destino");
        QTest::addColumn<bool>("rechazada");
        const QString app = QStringLiteral("Pelmaro Social.app");
        QTest::newRow("file") << app + "/bin/x" << uint(S_IFREG) << 0755u << false << "" << false;
        QTest::newRow("bundle folder") << app + "/" << uint(S_IFDIR) << 0755u << false << "" << false;
        // Link targets are resolved from the link's own folder: ../bin/x seen from lib/ lands on
        // bin/x, still inside the bundle.
        QTest::newRow("link inside") << app + "/lib/a" << uint(S_IFLNK) << 0777u << false << "../bin/x"
                                     << false;
        QTest::newRow("outside the bundle") << "otra/x" << uint(S_IFREG) << 0644u << false << "" << true;
        // The path begins with the bundle's folder yet ends up beside it, so comparing the
        // beginning of the path would not be enough.
        QTest::newRow("dot dot") << app + "/../x" << uint(S_IFREG) << 0644u << false << "" << true;
        QTest::newRow("absolute") << "/" + app + "/x" << uint(S_IFREG) << 0644u << false << "" << true;
        QTest::newRow("hard link") << app + "/x" << uint(S_IFREG) << 0644u << true << "" << true;
        QTest::newRow("device") << app + "/x" << uint(S_IFCHR) << 0644u << false << "" << true;
        QTest::newRow("fifo") << app + "/x" << uint(S_IFIFO) << 0644u << false << "" << true;
        QTest::newRow("socket") << app + "/x" << uint(S_IFSOCK) << 0644u << false << "" << true;
        QTest::newRow("setuid") << app + "/x" << uint(S_IFREG) << 04755u << false << "" << true;
        QTest::newRow("setgid") << app + "/x" << uint(S_IFREG) << 02755u << false << "" << true;
        QTest::newRow("sticky") << app + "/d" << uint(S_IFDIR) << 01777u << false << "" << true;
        QTest::newRow("absolute link")
            << app + "/x" << uint(S_IFLNK) << 0777u << false << "/etc/passwd" << true;
        QTest::newRow("link out") << app + "/x" << uint(S_IFLNK) << 0777u << false << "../../x" << true;
        // The smallest possible escape: from the bundle's top folder, ".." is already one level
        // outside.
        QTest::newRow("link to the bundle's parent")
            << app + "/x" << uint(S_IFLNK) << 0777u << false << ".." << true;
    }
    void desempacarRechaza() {
        QFETCH(QString, ruta);
        QFETCH(uint, tipo);
        QFETCH(uint, modo);
        QFETCH(bool, duro);
        QFETCH(QString, destino);
        QFETCH(bool, rechazada);
        const std::string motivo =
            Desempacar::motivoRechazo(ruta.toStdString(), tipo, modo, duro, destino.toStdString());
        // An empty reason means the entry is accepted, so the check passes when exactly one of "no
        // reason" and "should be refused" holds. The reason is printed on failure.
        QVERIFY2(motivo.empty() != rechazada, motivo.c_str());
    }

    // The swap script with throwaway bundles and a stand-in process; `mv` or `cp` may be replaced by one that
    // fails, through PATH.
    void guion_data() {
        QTest::addColumn<QString>("falla");
        QTest::addColumn<bool>("reabrir");
        QTest::addColumn<QByteArray>("queda");
        QTest::newRow("swap") << "" << false << QByteArray("nuevo");
        QTest::newRow("swap and reopen") << "" << true << QByteArray("nuevo");
        QTest::newRow("failed copy") << "cp" << false << QByteArray("viejo");
        QTest::newRow("failed copy, reopen the old one") << "cp" << true << QByteArray("viejo");
        QTest::newRow("failed move aside") << "mv" << false << QByteArray("viejo");
    }
    void guion() {
        QFETCH(QString, falla);
        QFETCH(bool, reabrir);
        QFETCH(QByteArray, queda);
        QTemporaryDir dir;
        const QString d = dir.filePath(QStringLiteral("Pelmaro Social.app"));
        const QString n = dir.filePath(QStringLiteral("cache/Pelmaro Social.app"));
        const QString marca = dir.filePath(QStringLiteral("abierta"));
        for (const auto& [raiz, cual] :
             {std::pair{d, QByteArray("viejo")}, std::pair{n, QByteArray("nuevo")}}) {
            escribir(raiz + QStringLiteral("/version"), cual);
            // Each bundle's program copies the version file found next to itself into the marker,
            // so the marker tells which of the two bundles was opened, not just that one was.
            escribir(raiz + QStringLiteral("/bin/pelmaro-social"),
                     "#!/bin/sh\ncat \"$(dirname \"$0\")/../version\" > '" + marca.toUtf8() + "'\n");
            QVERIFY(QFile::setPermissions(raiz + QStringLiteral("/bin/pelmaro-social"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QString path = qEnvironmentVariable("PATH");
        if (!falla.isEmpty()) {
            escribir(dir.filePath(QStringLiteral("falsos/") + falla), "#!/bin/sh\nexit 1\n");
            // The shell's search through PATH passes over files that can't be executed, so without
            // this the real command would run and nothing would fail.
            QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("falsos/") + falla),
                                          QFile::ReadOwner | QFile::ExeOwner));
            // The folder of fakes goes first so that it wins the search; the rest of PATH stays,
            // because the script's other commands must still be found.
            path = dir.filePath(QStringLiteral("falsos")) + u':' + path;
        }
        QProcess aplicacion; // stands in for the application that must end first
        aplicacion.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        // The process id is only valid once the process has started, and the script is built from
        // that id below.
        QVERIFY(aplicacion.waitForStarted());
        QProcess guion;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("PATH"), path);
        guion.setProcessEnvironment(entorno);
        // After -c and the script, sh takes the next word as $0, so the installed bundle arrives
        // as $1 and the staged one as $2.
        guion.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), Actualizaciones::guion(aplicacion.processId(), reabrir),
                     QStringLiteral("actualizar"), d, n});
        QVERIFY(guion.waitForStarted());
        QVERIFY(!guion.waitForFinished(300)); // still waiting for the application
        // As long as the application lives, the installed bundle must stay untouched.
        QCOMPARE(leer(d + QStringLiteral("/version")), QByteArray("viejo"));
        aplicacion.kill();
        // Waiting also reaps the killed child. Until then its id still exists as a zombie, and a
        // script watching that id could go on waiting.
        QVERIFY(aplicacion.waitForFinished());
        QVERIFY(guion.waitForFinished(30000));
        QCOMPARE(leer(d + QStringLiteral("/version")), queda);
        // Checked for every row: neither a swap nor a failed attempt may leave the set-aside
        // bundle behind.
        QVERIFY(!QFileInfo::exists(d + QStringLiteral(".anterior")));
        if (falla.isEmpty())
            QVERIFY(!QFileInfo::exists(n)); // the staged copy is gone once in place
        // The reopened program may write its marker after the script has ended, so the file is
        // polled. It must hold the version left in place, which is the old one after a failed
        // copy.
        if (reabrir)
            QTRY_COMPARE_WITH_TIMEOUT(leer(marca), queda, 30000);
        else
            QVERIFY(!QFileInfo::exists(marca));
    }

    // The manifest's hashes are plain SHA-256: of a file's bytes (also one longer than a read block), of a
    // link's target text; and the modes as they are.
    void manifiestoConSha256() {
        QTemporaryDir dir;
        const QString raiz = dir.filePath(QStringLiteral("Pelmaro Social.app"));
        // 786439 bytes: three times 256 KiB plus 7, so the length is not a multiple of that size
        // and the last piece is a short one.
        QByteArray largo(3 * (1 << 18) + 7, '\0');
        // The pattern repeats every 251 bytes, which does not divide 256 KiB, so neighbouring
        // stretches of that size differ and repeating or swapping them would change the hash.
        for (qsizetype i = 0; i < largo.size(); ++i)
            largo[i] = char(i * 31 % 251);
        escribir(raiz + QStringLiteral("/abc"), "abc");
        escribir(raiz + QStringLiteral("/vacio"), {});
        escribir(raiz + QStringLiteral("/lib/largo"), largo);
        // chmod is not subject to the umask, so the mode compared at the end is exactly this one.
        QVERIFY(::chmod(QFile::encodeName(raiz + QStringLiteral("/lib/largo")).constData(), 0750) == 0);
        // The link stores the relative text "abc", the same three bytes as the content of the file
        // abc, which is why one expected hash serves for both entries.
        QVERIFY(QFile::link(QStringLiteral("abc"), raiz + QStringLiteral("/enlace")));
        escribir(raiz + QStringLiteral("/firma/recursos.json"), "{}"); // never listed
        QHash<QString, QJsonObject> listados;
        for (const QJsonValue& v :
             FirmaPaquete::manifiesto(raiz, QStringLiteral("id")).value(QLatin1String("archivos")).toArray())
            listados.insert(v[QLatin1String("ruta")].toString(), v.toObject());
        // The four are abc, vacio, lib/largo and enlace. The folders themselves get no entry.
        QCOMPARE(listados.keys().size(), 4);
        const QString abc =
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QCOMPARE(listados[QStringLiteral("abc")][QLatin1String("hash")].toString(), abc);
        QCOMPARE(listados[QStringLiteral("enlace")][QLatin1String("hash")].toString(), abc);
        QCOMPARE(listados[QStringLiteral("enlace")][QLatin1String("tipo")].toString(),
                 QStringLiteral("enlace"));
        QCOMPARE(listados[QStringLiteral("vacio")][QLatin1String("hash")].toString(),
                 QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        QCOMPARE(listados[QStringLiteral("lib/largo")][QLatin1String("hash")].toString(),
                 QString::fromLatin1(QCryptographicHash::hash(largo, QCryptographicHash::Sha256).toHex()));
        // The mode travels as a plain JSON number: octal 0750 is 488 in decimal.
        QCOMPARE(listados[QStringLiteral("lib/largo")][QLatin1String("modo")].toInt(), 0750);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include after it
// is required because a Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(PruebaReglas)
#include "PruebaReglas.moc"
