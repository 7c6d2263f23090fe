#pragma once

#include "SocialData/ServidorHttp.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>

// A gateway of the test's own over the fixture's database (the fixture's binary and settings), whose Google
// sign-in goes to the loopback fake provider of tests/support/oidc-proveedor.mjs. It confirms accounts at
// once and accepts the application's callback address. Both processes end with the test, however it ends.
class GatewayConProveedor {
public:
    ~GatewayConProveedor() {
        gateway_.terminate();
        gateway_.waitForFinished(5000);
        proveedor_.closeWriteChannel();
        proveedor_.waitForFinished(5000);
    }

    // `dir`: the fixture's folder; `clave`: its publishable key. Empty on success, else what went wrong.
    QString arrancar(const QString& dir, const QString& clave) {
        conPadre(proveedor_);
        proveedor_.start(QStringLiteral("node"), {qEnvironmentVariable("PELMARO_OIDC_PROVEEDOR")});
        if (!proveedor_.waitForStarted() || !esperarLinea(proveedor_))
            return QStringLiteral("el proveedor falso no arrancó: ") + proveedor_.readAllStandardError();
        const QJsonObject ajustes = QJsonDocument::fromJson(proveedor_.readLine()).object();

        QFile pid(dir + QStringLiteral("/gateway.pid"));
        if (!pid.open(QIODevice::ReadOnly))
            return QStringLiteral("sin gateway.pid en ") + dir;
        const QString binario = QFile::symLinkTarget(
            QStringLiteral("/proc/%1/exe").arg(QString::fromLatin1(pid.readAll()).trimmed()));

        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("PELMARO_CONFIG"), dir + QStringLiteral("/gateway.conf"));
        // The system picks the port; the site's address, the callback's base, follows it.
        entorno.insert(QStringLiteral("PELMARO_ESCUCHA"), QStringLiteral("127.0.0.1:0"));
        entorno.insert(QStringLiteral("PELMARO_REDIRECCIONES"), QStringLiteral("varoviriraroz://auth"));
        entorno.insert(QStringLiteral("PELMARO_CONFIRMAR"), QStringLiteral("0"));
        for (auto it = ajustes.begin(); it != ajustes.end(); ++it)
            entorno.insert(it.key(), it.value().toString());
        gateway_.setProcessEnvironment(entorno);
        // Its console shows mailed codes: only its owner reads it.
        const QString registro = dir + QStringLiteral("/gateway-retorno.log");
        QFile(registro).open(QIODevice::WriteOnly | QIODevice::Truncate);
        QFile::setPermissions(registro, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        gateway_.setStandardOutputFile(registro, QIODevice::Append);
        gateway_.setStandardErrorFile(registro, QIODevice::Append);
        conPadre(gateway_);
        gateway_.start(binario, {});
        // Its log says where it listens once it does, its services already set up.
        const QRegularExpression escucha(QStringLiteral("listening on [0-9.]+:(\\d+)"));
        QRegularExpressionMatch m;
        (void)QTest::qWaitFor(
            [&] {
                QFile f(registro);
                m = f.open(QIODevice::ReadOnly) ? escucha.match(QString::fromUtf8(f.readAll()))
                                                : QRegularExpressionMatch();
                return m.hasMatch() || gateway_.state() == QProcess::NotRunning;
            },
            20000);
        if (!m.hasMatch())
            return QStringLiteral("el gateway con proveedor no arrancó; ver ") + registro;
        url_ = QStringLiteral("http://127.0.0.1:") + m.captured(1);
        if (!QCoro::waitFor(ServidorHttp::proveedoresDe(QUrl(url_), clave))
                 .contains(QStringLiteral("google")))
            return QStringLiteral("el gateway con proveedor no ofrece Google; ver ") + registro;
        return {};
    }

    QString url() const { return url_; }

    // The person the provider's next sign-in returns.
    void ponerPersona(const QJsonObject& persona) {
        proveedor_.write(QJsonDocument(persona).toJson(QJsonDocument::Compact) + '\n');
        esperarLinea(proveedor_);
        proveedor_.readLine();
    }

private:
    static void conPadre(QProcess& p) {
        p.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }

    static bool esperarLinea(QProcess& p) {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(10000))
                return false;
        return true;
    }

    QProcess proveedor_;
    QProcess gateway_;
    QString url_;
};
