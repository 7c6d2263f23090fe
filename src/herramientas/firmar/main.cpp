/*
 * Runs one of four subcommands, chosen by the first argument together with the exact number of
 * arguments; anything else prints the usage and fails. The signatures form a chain: the anchor's
 * private key signs a certificate holding the team's name and public key, and the team's private
 * key signs a manifest of the bundle. `firmar` puts both signed pairs into the bundle's "firma"
 * folder, so `certificado` has to run before it, and `archivar` after it if the archive is to
 * contain them.
 */
#include "Archivar.h"
#include "Plataforma/sistema/FirmaPaquete.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <cstdio>

// The maker's side of an update's signature:
//   pelmaro-firmar claves PRIVADA PUBLICA
//   pelmaro-firmar certificado ANCLA_PRIVADA EQUIPO CLAVE_PUBLICA CARPETA
//   pelmaro-firmar firmar PAQUETE CLAVE_PRIVADA CARPETA_CERTIFICADO IDENTIFICADOR
//   pelmaro-firmar archivar PAQUETE SALIDA.tar.gz
// Keys are files holding the raw key in base64; private keys are written readable by their owner only.
namespace {

// Gives back the exit code 1, so that main can report and leave in one statement.
int fallar(const QString& texto) {
    std::fprintf(stderr, "pelmaro-firmar: %s\n", qPrintable(texto));
    return 1;
}

QByteArray leer(const QString& ruta, bool* ok) {
    QFile f(ruta);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

// Clears `ok` for a file that cannot be read and also for one whose decoded key is not 32 bytes
// long; the returned bytes count only while `ok` is true.
QByteArray leerClave(const QString& ruta, bool* ok) {
    const QByteArray k = QByteArray::fromBase64(leer(ruta, ok).trimmed());
    *ok = *ok && k.size() == 32;
    return k;
}

bool escribir(const QString& ruta, const QByteArray& datos, bool privado = false) {
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The rights are narrowed while the file is still empty, before the key's bytes go in.
    if (privado && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    return f.write(datos) == datos.size();
}

// Writes NOMBRE.json and its signature NOMBRE.sig into `carpeta`.
bool escribirFirmado(const QString& carpeta, const QString& nombre, const QJsonObject& o,
                     const QByteArray& privada) {
    // One buffer is both signed and written. The signature covers these exact bytes, indentation
    // included, so serializing the object again for the file could break the match.
    const QByteArray datos = QJsonDocument(o).toJson(QJsonDocument::Indented);
    const QByteArray firma = FirmaPaquete::firmar(privada, datos);
    return !firma.isEmpty() && escribir(carpeta + u'/' + nombre + QStringLiteral(".json"), datos) &&
           escribir(carpeta + u'/' + nombre + QStringLiteral(".sig"), firma.toBase64() + '\n');
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    bool ok = false;
    if (a.size() == 3 && a[0] == QLatin1String("claves")) {
        const auto [privada, publica] = FirmaPaquete::nuevasClaves();
        // An empty private key means that no pair was made; neither file is written then.
        if (privada.isEmpty() || !escribir(a[1], privada.toBase64() + '\n', true) ||
            !escribir(a[2], publica.toBase64() + '\n'))
            return fallar(QStringLiteral("no se pudieron escribir las claves"));
        return 0;
    }
    if (a.size() == 5 && a[0] == QLatin1String("certificado")) {
        const QByteArray ancla = leerClave(a[1], &ok);
        if (!ok)
            return fallar(QStringLiteral("clave del ancla no válida"));
        const QByteArray equipo = leerClave(a[3], &ok);
        if (!ok)
            return fallar(QStringLiteral("clave del equipo no válida"));
        if (!QDir().mkpath(a[4]) ||
            !escribirFirmado(a[4], QStringLiteral("certificado"),
                             {{QStringLiteral("equipo"), a[2]},
                              {QStringLiteral("clave"), QString::fromLatin1(equipo.toBase64())}},
                             ancla))
            return fallar(QStringLiteral("no se pudo escribir el certificado"));
        return 0;
    }
    if (a.size() == 5 && a[0] == QLatin1String("firmar")) {
        const QByteArray privada = leerClave(a[2], &ok);
        if (!ok)
            return fallar(QStringLiteral("clave del equipo no válida"));
        const QString firma = a[1] + QStringLiteral("/firma");
        // QFile::copy does not overwrite, so files left by an earlier signing would make the
        // copies below fail.
        QDir(firma).removeRecursively();
        if (!QDir().mkpath(firma))
            return fallar(firma + QStringLiteral(": no se pudo crear"));
        for (const char* nombre : {"certificado.json", "certificado.sig"})
            if (!QFile::copy(a[3] + u'/' + nombre, firma + u'/' + nombre))
                return fallar(a[3] + u'/' + nombre + QStringLiteral(": no se pudo copiar"));
        if (!escribirFirmado(firma, QStringLiteral("recursos"), FirmaPaquete::manifiesto(a[1], a[4]),
                             privada))
            return fallar(QStringLiteral("no se pudieron firmar los recursos"));
        return 0;
    }
    if (a.size() == 3 && a[0] == QLatin1String("archivar")) {
        const QString error = archivar(a[1], a[2]);
        return error.isEmpty() ? 0 : fallar(error);
    }
    return fallar(
        QStringLiteral("uso: claves PRIVADA PUBLICA | certificado ANCLA EQUIPO CLAVE CARPETA | "
                       "firmar PAQUETE CLAVE CARPETA_CERTIFICADO IDENTIFICADOR | archivar PAQUETE SALIDA"));
}
