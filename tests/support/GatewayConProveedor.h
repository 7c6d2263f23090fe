#pragma once

#include "SocialData/ServidorHttp.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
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

        QTcpServer libre;
        libre.listen(QHostAddress::LocalHost);
        url_ = QStringLiteral("http://127.0.0.1:%1").arg(libre.serverPort());
        libre.close();

        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("PELMARO_CONFIG"), dir + QStringLiteral("/gateway.conf"));
        entorno.insert(QStringLiteral("PELMARO_ESCUCHA"), QUrl(url_).authority());
        entorno.insert(QStringLiteral("PELMARO_SITIO_URL"), url_);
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
        for (int i = 0; i < 200 && gateway_.state() != QProcess::NotRunning; ++i) {
            if (QCoro::waitFor(ServidorHttp::proveedoresDe(QUrl(url_), clave))
                    .contains(QStringLiteral("google")))
                return {};
            QTest::qWait(100);
        }
        return QStringLiteral("el gateway con proveedor no respondió; ver ") + registro;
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
