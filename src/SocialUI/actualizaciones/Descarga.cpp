#include "Descarga.h"

#include "ErrorTexto.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

Descarga::Descarga(QString destino, std::function<void(double)> progreso, QObject* parent)
    : QObject(parent), destino_(std::move(destino)), progreso_(std::move(progreso)) {}

bool Descarga::informar(double f, double& ultimo) {
    if (f >= 1 || f - ultimo >= 0.01) {
        ultimo = f;
        return true;
    }
    return false;
}

QCoro::Task<> Descarga::bajar(QUrl url) {
    QNetworkAccessManager red;
    red.setCookieJar(nullptr);
    QNetworkRequest peticion(url);
    peticion.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    peticion.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    peticion.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    peticion.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    const QString parcial = destino_ + QStringLiteral(".parcial");
    QFile archivo(parcial);
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ErrorTexto(archivo.errorString());

    std::unique_ptr<QNetworkReply> respuesta(red.get(peticion));
    QString falloEscritura;
    bool rechazada = false;
    QNetworkReply* r = respuesta.get();
    connect(r, &QNetworkReply::metaDataChanged, this, [r, &rechazada] {
        const int estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (estado != 0 && estado != 200 &&
            !r->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            rechazada = true;
    });
    connect(r, &QNetworkReply::readyRead, this, [r, &archivo, &falloEscritura, &rechazada] {
        const QByteArray bloque = r->readAll();
        if (rechazada || !falloEscritura.isEmpty())
            return;
        if (archivo.write(bloque) != bloque.size()) {
            falloEscritura = archivo.errorString();
            r->abort();
        }
    });
    connect(r, &QNetworkReply::downloadProgress, this, [this](qint64 recibido, qint64 total) {
        if (total <= 0)
            return;
        if (informar(double(recibido) / double(total), ultimo_) && progreso_)
            progreso_(ultimo_);
    });
    co_await r;
    if (!falloEscritura.isEmpty()) {
        archivo.remove();
        throw ErrorTexto(falloEscritura);
    }
    const int estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (r->error() != QNetworkReply::NoError && (estado == 0 || estado == 200)) {
        archivo.remove();
        throw ErrorTexto(r->errorString());
    }
    if (estado != 200 || rechazada) {
        archivo.remove();
        throw ErrorTexto(QStringLiteral("Descarga fallida"));
    }
    const QByteArray resto = r->readAll();
    if (archivo.write(resto) != resto.size() || !archivo.flush()) {
        const QString error = archivo.errorString();
        archivo.remove();
        throw ErrorTexto(error);
    }
    archivo.close();
    QFile::remove(destino_);
    if (!QFile::rename(parcial, destino_))
        throw ErrorTexto(QStringLiteral("Descarga incompleta"));
}
