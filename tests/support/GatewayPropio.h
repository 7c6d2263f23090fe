#pragma once

#include "BackendDePrueba.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>

// A gateway of a test's own over the fixture's database, with the fixture's settings but its own loopback
// port, which the test stops and starts again on that same port: the backend going away under a client and
// coming back. The shared gateway of the other suites is never touched.
class GatewayPropio {
public:
    // `ajustes`: KEY=VALUE lines of its own over the fixture's (PELMARO_JWT_DURACION=5, …).
    explicit GatewayPropio(const BackendDePrueba& bd, QByteArrayList ajustes = {})
        : bd_(bd), propios_(std::move(ajustes)) {}
    ~GatewayPropio() { parar(); }
    GatewayPropio(const GatewayPropio&) = delete;
    GatewayPropio& operator=(const GatewayPropio&) = delete;

    // Starts it and waits until it listens; the first start takes a free port, later ones the same.
    bool arrancar() {
        const QString binario = bd_.ajuste(QStringLiteral("PELMARO_PRUEBA_GATEWAY"));
        QFile original(bd_.ajuste(QStringLiteral("PELMARO_PRUEBA_DIR")) + QStringLiteral("/gateway.conf"));
        if (binario.isEmpty() || !original.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return false;
        }
        QByteArray ajustes;
        while (!original.atEnd()) {
            const QByteArray linea = original.readLine();
            if (!linea.startsWith("PELMARO_ESCUCHA=")) {
                ajustes += linea;
            }
        }
        ajustes += "PELMARO_ESCUCHA=127.0.0.1:" + QByteArray::number(puerto_) + '\n';
        for (const QByteArray& linea : propios_) {
            ajustes += linea + '\n';
        }
        QFile conf(dir_.filePath(QStringLiteral("gateway.conf")));
        if (!conf.open(QIODevice::WriteOnly) || conf.write(ajustes) != ajustes.size()) {
            return false;
        }
        conf.close();

        salida_.clear();
        proceso_ = std::make_unique<QProcess>();
        proceso_->setProcessChannelMode(QProcess::MergedChannels);
        auto entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("PELMARO_CONFIG"), conf.fileName());
        proceso_->setProcessEnvironment(entorno);
        // It ends with the test, however the test ends.
        proceso_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        QObject::connect(proceso_.get(), &QProcess::readyRead, [this] { salida_ += proceso_->readAll(); });
        proceso_->start(binario, {});
        const QRegularExpression escucha(QStringLiteral("listening on [0-9.]+:(\\d+)"));
        // Its first line says where it listens.
        (void)QTest::qWaitFor(
            [&] {
                return escucha.match(QString::fromUtf8(salida_)).hasMatch() ||
                       proceso_->state() == QProcess::NotRunning;
            },
            20000);
        const auto m = escucha.match(QString::fromUtf8(salida_));
        if (!m.hasMatch()) {
            qWarning("el gateway propio no arrancó: %s", salida_.constData());
            return false;
        }
        puerto_ = m.captured(1).toUShort();
        return true;
    }

    // Freezes it (SIGSTOP): its port still takes connections and requests, which wait unanswered until
    // `reanudar` (SIGCONT) lets it run them.
    bool congelar() { return senal(SIGSTOP); }
    bool reanudar() { return senal(SIGCONT); }

    // Ends it: its connections drop and its port refuses new ones.
    void parar() {
        if (!proceso_ || proceso_->state() == QProcess::NotRunning) {
            return;
        }
        senal(SIGCONT);
        proceso_->terminate();
        if (!proceso_->waitForFinished(20000)) {
            proceso_->kill();
            proceso_->waitForFinished();
        }
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(puerto_); }

    // A client over this gateway with the account's stored session.
    std::unique_ptr<ServidorHttp> cliente(const std::shared_ptr<SesionEnMemoria>& memoria) const {
        return std::make_unique<ServidorHttp>(QUrl(url()), bd_.clave(),
                                              std::make_unique<AlmacenCompartido>(memoria));
    }

private:
    bool senal(int cual) {
        return proceso_ && proceso_->state() == QProcess::Running && ::kill(proceso_->processId(), cual) == 0;
    }

    const BackendDePrueba& bd_;
    QByteArrayList propios_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> proceso_;
    QByteArray salida_;
    quint16 puerto_ = 0;
};
