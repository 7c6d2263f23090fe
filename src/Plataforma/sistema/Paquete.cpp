/*
 * Finds the running bundle and interprets its Info.json. The object `informacion` returns is what
 * `version` and `compilacion` take. A file that is missing or not valid JSON gives an empty
 * object, which they turn into "dev" and 0 with no separate error path.
 */
#include "Paquete.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <unistd.h>

std::optional<QString> Paquete::ubicacion() {
    QDir dir(QCoreApplication::applicationDirPath());
    // From "/opt/X.app/bin" cdUp leads to "/opt/X.app", whose own name is then tested.
    if (!dir.cdUp() || !dir.dirName().endsWith(QLatin1String(".app")))
        return std::nullopt;
    return dir.absolutePath();
}

QJsonObject Paquete::informacion(const QString& paquete) {
    QFile f(paquete + QStringLiteral("/Info.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QString Paquete::version(const QJsonObject& info) {
    const QJsonValue v = info.value(QLatin1String("CFBundleShortVersionString"));
    return v.isString() ? v.toString() : QStringLiteral("dev");
}

qint64 Paquete::compilacion(const QJsonObject& info) {
    const QJsonValue v = info.value(QLatin1String("CFBundleVersion"));
    return v.isString() ? leerCompilacion(v.toString()) : 0;
}

qint64 Paquete::leerCompilacion(const QString& texto) {
    qsizetype i = 0;
    if (i < texto.size() && (texto.at(i) == QLatin1Char('+') || texto.at(i) == QLatin1Char('-')))
        ++i;
    if (i == texto.size())
        return 0;
    // Digits are checked by hand because toLongLong would accept surrounding spaces: "+12" gives
    // 12, " 12" gives 0.
    for (qsizetype j = i; j < texto.size(); ++j)
        if (texto.at(j) < QLatin1Char('0') || texto.at(j) > QLatin1Char('9'))
            return 0;
    bool ok = false;
    const qint64 n = texto.toLongLong(&ok, 10);
    return ok ? n : 0;
}

bool Paquete::sePuedeReemplazar(const QString& paquete) {
    const QFileInfo info(paquete);
    if (info.suffix() != QLatin1String("app"))
        return false;
    const QByteArray ruta = QFile::encodeName(info.absoluteFilePath());
    const QByteArray padre = QFile::encodeName(info.absolutePath());
    // Swapping the bundle changes entries in its parent folder, so that one must be writable too.
    return ::access(ruta.constData(), W_OK) == 0 && ::access(padre.constData(), W_OK) == 0;
}
