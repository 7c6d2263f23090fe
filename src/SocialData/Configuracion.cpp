/*
 * Works out which backend to use and with which publishable key, and derives the names that keep
 * profiles apart. The address and key are resolved on first use, from the environment first, then
 * the settings file, then defaults, and kept in `ajustes` under `candado` until recargar drops
 * them. The profile is not kept: it is read from the environment at each call.
 */
#include "Configuracion.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <optional>

namespace {

struct Ajustes {
    QUrl url;
    QString clave;
};

// An explicitly named file wins outright; otherwise the path follows the XDG layout, where an
// empty variable counts as unset.
QString archivoAjustes(const QProcessEnvironment& entorno) {
    const QString nombrado = entorno.value(QStringLiteral("PELMARO_CONFIG_CLIENTE"));
    if (!nombrado.isEmpty())
        return nombrado;
    QString base = entorno.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/pelmaro/cliente.conf");
}

// Reads lines of the form name=value. A file that cannot be opened gives an empty map, the same as
// one with no settings, and a repeated name keeps its last value.
QMap<QString, QString> leerArchivo(const QString& ruta) {
    QMap<QString, QString> valores;
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return valores;
    while (!f.atEnd()) {
        const QString linea = QString::fromUtf8(f.readLine()).trimmed();
        if (linea.isEmpty() || linea.startsWith(u'#'))
            continue;
        const qsizetype igual = linea.indexOf(u'=');
        // Only the first equals sign splits, so "A=b=c" gives A the value "b=c". Lines without a
        // sign, or with nothing before it, are ignored.
        if (igual > 0)
            valores.insert(linea.left(igual).trimmed(), linea.mid(igual + 1).trimmed());
    }
    return valores;
}

// The publishable key of the local development backend that scripts/backend keeps.
QString claveDelBackendLocal(const QProcessEnvironment& entorno) {
    QString estado = entorno.value(QStringLiteral("XDG_STATE_HOME"));
    if (estado.isEmpty())
        estado = QDir::homePath() + QStringLiteral("/.local/state");
    return leerArchivo(estado + QStringLiteral("/pelmaro/secretos"))
        .value(QStringLiteral("PELMARO_CLAVE_PUBLICA"));
}

Ajustes leer() {
    const QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    const QMap<QString, QString> archivo = leerArchivo(archivoAjustes(entorno));
    auto valor = [&](const QString& clave, const QString& predeterminado) {
        // Being set is what counts, not having content: an empty PELMARO_URL overrides the file
        // and the default, fails validation and leaves lista() false.
        if (entorno.contains(clave))
            return entorno.value(clave);
        return archivo.value(clave, predeterminado);
    };
    Ajustes a;
    a.url = Configuracion::validarUrl(
        valor(QStringLiteral("PELMARO_URL"), QString::fromLatin1(Configuracion::urlPredeterminada)));
    const QString nombreClave = QStringLiteral("PELMARO_CLAVE_PUBLICA");
    if (entorno.contains(nombreClave) || archivo.contains(nombreClave)) {
        a.clave = valor(nombreClave, QString());
    } else {
        // Unset: the key of the local backend, but only for the local backend's own address.
        if (a.url == Configuracion::validarUrl(QString::fromLatin1(Configuracion::urlPredeterminada)))
            a.clave = claveDelBackendLocal(entorno);
        // This placeholder is what lista() looks for to tell that no key was found.
        if (a.clave.isEmpty())
            a.clave = QString::fromLatin1(Configuracion::clavePendiente);
    }
    return a;
}

QMutex candado;
std::optional<Ajustes> ajustes;

// The lock is held while reading, so threads arriving together at first use share one read of the
// files.
const Ajustes& actuales() {
    QMutexLocker l(&candado);
    if (!ajustes)
        ajustes = leer();
    return *ajustes;
}

bool esLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress direccion(host);
    return !direccion.isNull() && direccion.isLoopback();
}

} // namespace

namespace Configuracion {

QUrl validarUrl(const QString& texto) {
    const QUrl url(texto.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        url.hasQuery() || url.hasFragment())
        return {};
    const QString esquema = url.scheme();
    if (esquema == QLatin1String("https") || (esquema == QLatin1String("http") && esLoopback(url.host()))) {
        QUrl limpia = url;
        QString ruta = limpia.path();
        // Service paths are appended with their own leading slash, as in "/realtime/v1/websocket",
        // so one left here would be doubled.
        while (ruta.endsWith(u'/'))
            ruta.chop(1);
        limpia.setPath(ruta);
        return limpia;
    }
    return {};
}

// An empty string means no profile is chosen; nullopt means the name given does not fit the
// pattern.
std::optional<QString> perfil() {
    const QString nombre = qEnvironmentVariable("PELMARO_PERFIL");
    static const QRegularExpression valido(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    if (nombre.isEmpty() || valido.match(nombre).hasMatch())
        return nombre;
    return std::nullopt;
}

// The profile "prueba" gives "pelmaro-social-prueba". A refused name yields the same result as no
// profile, here and in carpetaAjustes, so only perfil() tells them apart.
QString servicioLlavero() {
    const QString p = perfil().value_or(QString());
    return p.isEmpty() ? QStringLiteral("pelmaro-social") : QStringLiteral("pelmaro-social-") + p;
}

QString carpetaAjustes() {
    const QString p = perfil().value_or(QString());
    return p.isEmpty() ? QStringLiteral("Pelmaro") : QStringLiteral("Pelmaro-") + p;
}

QUrl url() {
    return actuales().url;
}

QString clavePublica() {
    return actuales().clave;
}

bool lista() {
    return clavePublica() != QLatin1String(clavePendiente) && url().isValid();
}

// The next call to url() or clavePublica() reads everything again. Values handed out earlier are
// copies and do not change.
void recargar() {
    QMutexLocker l(&candado);
    ajustes.reset();
}

} // namespace Configuracion
