#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The installed application as a bundle: a folder "Pelmaro Social.app" holding bin/, lib/, firma/ and
// Info.json, whose keys "CFBundleShortVersionString", "CFBundleVersion" and "CFBundleIdentifier" say the
// version, the build number and the bundle's identifier. A build tree is no bundle: no version, build 0.
class Paquete {
public:
    // The bundle the running program lives in: the folder above its bin/ when that folder's name ends in
    // ".app"; none otherwise.
    static std::optional<QString> ubicacion();
    // The bundle's Info.json; empty when missing or unreadable.
    static QJsonObject informacion(const QString& paquete);
    // "CFBundleShortVersionString" when it is text, else "dev".
    static QString version(const QJsonObject& info);
    // "CFBundleVersion" read as a decimal integer (an optional sign, then digits, within 64 bits); 0 when
    // missing, not text or not such an integer.
    static qint64 compilacion(const QJsonObject& info);
    static qint64 leerCompilacion(const QString& texto);
    // True when `paquete` is named "….app" and both it and the folder holding it are writable by this user.
    static bool sePuedeReemplazar(const QString& paquete);
};
