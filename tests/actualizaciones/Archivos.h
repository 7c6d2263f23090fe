#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

// File and process chores of the updater's tests.

// Runs a program with its output on the test's; true when it ends normally with 0 within two minutes.
inline bool correr(const QString& programa, const QStringList& argumentos,
                   const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(entorno);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(programa, argumentos);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Writes a whole file, making its folders first.
inline bool escribir(const QString& ruta, const QByteArray& datos) {
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(datos) == datos.size();
}

// A whole file, empty when it cannot be read.
inline QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
