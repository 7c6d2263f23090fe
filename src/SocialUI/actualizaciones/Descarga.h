#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// One download of the update archive, written to disk as it arrives, with progress reports in steps of at
// least a hundredth plus the final one. No cache and no cookies. A transfer that receives nothing for
// `sinDatos` is given up, so that a server that stops sending cannot hold the updater forever.
class Descarga : public QObject {
    Q_OBJECT
public:
    Descarga(QString destino, std::function<void(double)> progreso, std::chrono::milliseconds sinDatos,
             QObject* parent = nullptr);

    // Returns when the whole file lies at the destination; throws ErrorTexto: "Descarga fallida" for an
    // answer other than 200, the transport's own text for a failed, cut or stalled transfer, the file's for a
    // failed write.
    QCoro::Task<> bajar(QUrl url);

    // Whether a fraction `f` is reported after `ultimo` (which it then becomes): the first one, every step of
    // at least 0.01, and the end.
    static bool informar(double f, double& ultimo);

private:
    // Sends the request and writes what arrives to `archivo`; the coroutine only waits (docs/corrutinas.md,
    // rule 4: kept out of the awaiting line).
    QNetworkReply* empezar(QNetworkAccessManager& red, const QUrl& url, QFile& archivo);

    QString destino_;
    QString falloEscritura_;
    bool rechazada_ = false;
    std::function<void(double)> progreso_;
    std::chrono::milliseconds sinDatos_;
    double ultimo_ = -1;
};
