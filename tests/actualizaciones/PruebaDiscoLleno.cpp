#include "Archivos.h"
#include "Esperar.h"
#include "ServidorArchivos.h"
#include "SocialUI/actualizaciones/Actualizaciones.h"
#include "SocialUI/actualizaciones/ErrorTexto.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// The preparation on a full disk: the update folder lies on a small tmpfs mounted here (root only), and each
// step in turn runs out of room. The step's error ends the preparation; the installed bundle and everything
// else outside the update folder stay as they were.
namespace {

const QString equipo = QStringLiteral("ABCDE12345");
const QString identificador = QStringLiteral("social.prueba");
const QString app = QStringLiteral("Pelmaro Social.app");
constexpr qint64 kib = 1024;
constexpr qint64 disco = 1024 * kib;

// A tmpfs of its own at `punto`, gone when this goes (even when a test failed on the way).
class Montaje {
public:
    ~Montaje() { desmontar(); }
    // Empty when mounted, else why not.
    QString montar(const QString& punto, qint64 bytes) {
        QDir().mkpath(punto);
        const QByteArray opciones = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(punto).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    opciones.constData()) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        punto_ = QFile::encodeName(punto);
        return {};
    }
    void desmontar() {
        if (!punto_.isEmpty() && ::umount2(punto_.constData(), MNT_DETACH) == 0)
            punto_.clear();
    }

private:
    QByteArray punto_;
};

} // namespace

class PruebaDiscoLleno : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    Montaje montaje_; // after dir_: unmounted before the folder goes
    QString firmar_ = qEnvironmentVariable("PELMARO_FIRMAR");
    QByteArray ancla_;
    ServidorArchivos servidor_;

    QString ruta(const QString& r) const { return dir_.filePath(r); }
    QString carpeta() const { return ruta(QStringLiteral("disco/actualizacion")); }

    // A signed bundle of build 7 holding `largo` bytes of data, random (the archive is as large) or repeated
    // (the archive is tiny); its archive.
    QByteArray archivoCon(const QString& nombre, qint64 largo, bool azar) {
        const QString raiz = ruta(QStringLiteral("fuentes/") + nombre + u'/' + app);
        const QByteArray info =
            QJsonDocument(QJsonObject{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.0")},
                                      {QStringLiteral("CFBundleVersion"), QStringLiteral("7")},
                                      {QStringLiteral("CFBundleIdentifier"), identificador}})
                .toJson();
        QByteArray datos(largo, 'a');
        if (azar)
            QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(datos.data()), largo / 4);
        if (!escribir(raiz + QStringLiteral("/Info.json"), info) ||
            !escribir(raiz + QStringLiteral("/bin/pelmaro-social"), "#!/bin/sh\n") ||
            !escribir(raiz + QStringLiteral("/lib/datos"), datos) ||
            !correr(firmar_, {QStringLiteral("firmar"), raiz, ruta(QStringLiteral("equipo.priv")),
                              ruta(QStringLiteral("cert")), identificador}) ||
            !correr(firmar_, {QStringLiteral("archivar"), raiz, raiz + QStringLiteral(".tar.gz")}))
            return {};
        QFile f(raiz + QStringLiteral(".tar.gz"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every entry under the test's folder but the update folder: its type, mode and content.
    QMap<QString, QByteArray> fuera() const {
        QMap<QString, QByteArray> r;
        QDirIterator it(dir_.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString e = it.next();
            if (e == carpeta() || e.startsWith(carpeta() + u'/'))
                continue;
            struct stat st {};
            ::lstat(QFile::encodeName(e).constData(), &st);
            QByteArray huella = QByteArray::number(st.st_mode, 8);
            if (S_ISREG(st.st_mode)) {
                QFile f(e);
                QCryptographicHash h(QCryptographicHash::Sha256);
                if (f.open(QIODevice::ReadOnly) && h.addData(&f))
                    huella += ' ' + h.result().toHex();
            } else if (S_ISLNK(st.st_mode)) {
                huella += ' ' + QFile::encodeName(QFile::symLinkTarget(e));
            }
            r.insert(e, huella);
        }
        return r;
    }

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo(firmar_).isExecutable(), "PELMARO_FIRMAR");
        QVERIFY2(QFileInfo(qEnvironmentVariable("PELMARO_DESEMPACAR")).isExecutable(), "PELMARO_DESEMPACAR");
        if (const QString no = montaje_.montar(ruta(QStringLiteral("disco")), disco); !no.isEmpty())
            QSKIP(qPrintable(
                QStringLiteral("no se puede montar un tmpfs (hace falta root o CAP_SYS_ADMIN): ") + no));
        for (const char* k : {"ancla", "equipo"})
            QVERIFY(correr(firmar_,
                           {QStringLiteral("claves"), ruta(QString::fromLatin1(k) + QStringLiteral(".priv")),
                            ruta(QString::fromLatin1(k) + QStringLiteral(".pub"))}));
        QFile pub(ruta(QStringLiteral("ancla.pub")));
        QVERIFY(pub.open(QIODevice::ReadOnly));
        ancla_ = QByteArray::fromBase64(pub.readAll().trimmed());
        QVERIFY(correr(firmar_, {QStringLiteral("certificado"), ruta(QStringLiteral("ancla.priv")), equipo,
                                 ruta(QStringLiteral("equipo.pub")), ruta(QStringLiteral("cert"))}));
        // The running build, and a file beside the update folder on the same disk.
        const QString instalado = ruta(QStringLiteral("instalado/") + app);
        QVERIFY(escribir(instalado + QStringLiteral("/bin/pelmaro-social"), "#!/bin/sh\necho instalada\n"));
        QVERIFY(escribir(instalado + QStringLiteral("/lib/datos"), QByteArray(50000, 'i')));
        QVERIFY(QFile::link(QStringLiteral("datos"), instalado + QStringLiteral("/lib/enlace")));
        QVERIFY(escribir(ruta(QStringLiteral("disco/vecino")), "vecino"));
    }
    void cleanupTestCase() { montaje_.desmontar(); }

    // Each step in turn finds the disk full. Rows run in order on the same disk: each preparation first
    // clears what the one before left.
    void discoLleno_data() {
        QTest::addColumn<qint64>("largo");
        QTest::addColumn<bool>("azar");
        QTest::addColumn<QString>("error"); // a prefix; empty: any text but the tools' own
        const QString extractor = QFileInfo(qEnvironmentVariable("PELMARO_DESEMPACAR")).filePath();
        QTest::newRow("archive larger than the disk") << 2 * disco << true << QString();
        QTest::newRow("unpacked bundle larger than the disk")
            << 4 * disco << false << extractor + QStringLiteral(" falló (");
        QTest::newRow("copy does not fit beside the unpacked bundle")
            << 700 * kib << false << QStringLiteral("/bin/cp falló (");
        QTest::newRow("room enough, after the failures") << 100 * kib << true << QStringLiteral("-");
    }
    void discoLleno() {
        QFETCH(qint64, largo);
        QFETCH(bool, azar);
        QFETCH(QString, error);
        const QString nombre = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        const QByteArray archivo = archivoCon(nombre, largo, azar);
        QVERIFY(!archivo.isEmpty());
        QCOMPARE(archivo.size() > disco, azar && largo > disco);
        servidor_.poner(nombre, {200, archivo});

        Actualizaciones::Entorno e;
        e.carpeta = carpeta();
        e.extractor = qEnvironmentVariable("PELMARO_DESEMPACAR");
        e.requisito = {ancla_, equipo, identificador};
        e.paquete = ruta(QStringLiteral("instalado/") + app);
        const VersionPublicada v{QStringLiteral("2.0"), 7, QString(), servidor_.url(nombre)};
        const auto antes = fuera();
        QString obtenido;
        QString copia;
        try {
            copia = esperar(Actualizaciones::preparar(v, {}, e));
        } catch (const ErrorTexto& fallo) {
            obtenido = fallo.mensaje();
        }
        if (error == QLatin1String("-")) {
            QCOMPARE(obtenido, QString());
            QCOMPARE(copia, carpeta() + u'/' + app);
        } else if (error.isEmpty()) {
            // The write's own error, not a tool's and not a check's.
            QVERIFY2(!obtenido.isEmpty() && !obtenido.contains(QStringLiteral("falló")) &&
                         obtenido != QLatin1String("Firma no válida"),
                     qPrintable(obtenido));
            QVERIFY(!QFileInfo::exists(carpeta() + QStringLiteral("/VarovirIraroz.tar.gz")));
        } else {
            QVERIFY2(obtenido.startsWith(error), qPrintable(obtenido));
            QVERIFY(copia.isEmpty());
        }
        QVERIFY(!QFileInfo::exists(carpeta() + QStringLiteral("/volumen")));
        const auto despues = fuera();
        QCOMPARE(despues.keys(), antes.keys());
        QCOMPARE(despues, antes);
    }
};

QTEST_MAIN(PruebaDiscoLleno)
#include "PruebaDiscoLleno.moc"
