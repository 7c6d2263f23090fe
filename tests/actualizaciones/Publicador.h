#pragma once

#include "Archivos.h"
#include "Capturas.h"
#include "ServidorArchivos.h"
#include "SocialUI/actualizaciones/Actualizaciones.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// The maker's side of an update, for the updater's tests: throwaway keys and a team certificate from a
// throwaway anchor, bundles signed and archived by the maker's own tool (PELMARO_FIRMAR), and the feed and
// the archives served from loopback. The updater runs as a bundle of build 6.
class Publicador {
public:
    static inline const QString equipo = QStringLiteral("ABCDE12345");
    static inline const QString identificador = QStringLiteral("social.prueba");
    static inline const QString app = QStringLiteral("Pelmaro Social.app");

    struct Lanzado {
        QString programa;
        QStringList argumentos;
    };

    QString ruta(const QString& r) const { return dir_.filePath(r); }

    static void escribir(const QString& r, const QByteArray& datos) { QVERIFY(::escribir(r, datos)); }

    // The anchor's and the team's keys, and the team's certificate "cert" signed by the anchor.
    bool claves() {
        for (const char* k : {"ancla", "equipo"})
            if (!correr(firmar_,
                        {QStringLiteral("claves"), ruta(QString::fromLatin1(k) + QStringLiteral(".priv")),
                         ruta(QString::fromLatin1(k) + QStringLiteral(".pub"))}))
                return false;
        QFile pub(ruta(QStringLiteral("ancla.pub")));
        if (!pub.open(QIODevice::ReadOnly))
            return false;
        ancla_ = QByteArray::fromBase64(pub.readAll().trimmed());
        return ancla_.size() == 32 &&
               correr(firmar_, {QStringLiteral("certificado"), ruta(QStringLiteral("ancla.priv")), equipo,
                                ruta(QStringLiteral("equipo.pub")), ruta(QStringLiteral("cert"))});
    }

    // A bundle of build `compilacion` under fuentes/NOMBRE, signed for `id` with the team's key.
    QString paquete(const QString& nombre, int compilacion,
                    const QString& certificado = QStringLiteral("cert"), const QString& id = identificador) {
        const QString raiz = ruta(QStringLiteral("fuentes/") + nombre + u'/' + app);
        QDir(ruta(QStringLiteral("fuentes/") + nombre)).removeRecursively();
        escribir(
            raiz + QStringLiteral("/Info.json"),
            QJsonDocument(QJsonObject{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.0")},
                                      {QStringLiteral("CFBundleVersion"), QString::number(compilacion)},
                                      {QStringLiteral("CFBundleIdentifier"), id}})
                .toJson());
        escribir(raiz + QStringLiteral("/bin/pelmaro-social"), "#!/bin/sh\necho nueva\n");
        QFile::setPermissions(raiz + QStringLiteral("/bin/pelmaro-social"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                  QFile::ExeOther);
        escribir(raiz + QStringLiteral("/lib/libsocial.so.1"), QByteArray(100000, 'b'));
        QFile::link(QStringLiteral("libsocial.so.1"), raiz + QStringLiteral("/lib/libsocial.so"));
        if (!correr(firmar_, {QStringLiteral("firmar"), raiz, ruta(QStringLiteral("equipo.priv")),
                              ruta(certificado), id}))
            qWarning("no se pudo firmar %s", qPrintable(raiz));
        return raiz;
    }
    QByteArray archivar(const QString& raiz) {
        const QString salida = raiz + QStringLiteral(".tar.gz");
        if (!correr(firmar_, {QStringLiteral("archivar"), raiz, salida}))
            return {};
        QFile f(salida);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Where a preparation works, and what it checks.
    Actualizaciones::Entorno entorno() const {
        Actualizaciones::Entorno e;
        e.carpeta = ruta(QStringLiteral("cache/VarovirIraroz/actualizacion"));
        e.extractor = qEnvironmentVariable("PELMARO_DESEMPACAR");
        e.requisito = {ancla_, equipo, identificador};
        return e;
    }
    // A bundle of build 6 running, the feed on loopback; no wait before a restart, and a build staged at any
    // time waits for a click. Launches and quits are only recorded.
    Actualizaciones::Entorno corriendo(QList<Lanzado>* lanzados, int* salidas, bool reemplazable = true) {
        Actualizaciones::Entorno e = entorno();
        e.version = QStringLiteral("1.0");
        e.compilacion = 6;
        e.paquete = ruta(QStringLiteral("instalado/") + app);
        e.reemplazable = reemplazable;
        e.base = QUrl(servidor_.url(QStringLiteral("base")));
        e.ventanaReinicio = std::chrono::milliseconds(0);
        e.esperaReinicio = std::chrono::milliseconds(0);
        e.lanzar = [lanzados](const QString& p, const QStringList& a) {
            lanzados->append({p, a});
            return true;
        };
        e.salir = [salidas] { ++*salidas; };
        return e;
    }
    static QString feed() { return QStringLiteral("base/storage/v1/object/public/descargas/version.json"); }
    void publicar(int compilacion, const QString& archivo, const QByteArray& crudo = {},
                  const QString& notas = QStringLiteral("Notas de la versión")) {
        const QByteArray json = crudo.isEmpty()
                                    ? QJsonDocument(VersionPublicada{QStringLiteral("2.0"), compilacion,
                                                                     notas, servidor_.url(archivo)}
                                                        .aJson())
                                          .toJson()
                                    : crudo;
        servidor_.poner(feed(), {200, json});
    }
    // A picture of `w` in PELMARO_CAPTURAS, when set.
    static void captura(QWidget& w, const QString& nombre) { Capturas::guardar(w, nombre); }

protected:
    QTemporaryDir dir_;
    QString firmar_ = qEnvironmentVariable("PELMARO_FIRMAR");
    QByteArray ancla_;
    ServidorArchivos servidor_;
};
