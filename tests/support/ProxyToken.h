#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <csignal>
#include <sys/prctl.h>

// The relay of tests/support/proxy-token.mjs in front of a gateway: everything goes through, but while it
// fails a refresh of the access token is answered 503, as when the sign-in service is down behind a relay.
class ProxyToken {
public:
    ~ProxyToken() {
        proceso_.closeWriteChannel();
        if (!proceso_.waitForFinished(5000)) {
            proceso_.kill();
            proceso_.waitForFinished();
        }
    }

    // Empty on success, else what went wrong.
    QString arrancar(const QString& destino) {
        proceso_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        proceso_.start(QStringLiteral("node"), {qEnvironmentVariable("PELMARO_PROXY_TOKEN"), destino});
        if (!proceso_.waitForStarted() || !linea()) {
            return QStringLiteral("el relevo no arrancó: ") +
                   QString::fromUtf8(proceso_.readAllStandardError());
        }
        url_ = QJsonDocument::fromJson(proceso_.readLine()).object().value(QStringLiteral("url")).toString();
        return url_.isEmpty() ? QStringLiteral("el relevo no dijo dónde escucha") : QString();
    }

    QString url() const { return url_; }

    // Refreshes fail from the moment this returns, until sanar().
    bool fallar() { return orden("fallar\n"); }
    bool sanar() { return orden("sanar\n"); }

private:
    bool orden(const QByteArray& texto) {
        proceso_.write(texto);
        return linea() && proceso_.readLine().trimmed() == "ok";
    }
    bool linea() {
        while (!proceso_.canReadLine()) {
            if (!proceso_.waitForReadyRead(10000)) {
                return false;
            }
        }
        return true;
    }

    QProcess proceso_;
    QString url_;
};
