#include "Descarga.h"

#include "ErrorTexto.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace {
constexpr qint64 bufferLectura = 1 << 20;
} // namespace

Descarga::Descarga(QString destino, std::function<void(double)> progreso, std::chrono::milliseconds sinDatos,
                   QObject* parent)
    : QObject(parent), destino_(std::move(destino)), progreso_(std::move(progreso)), sinDatos_(sinDatos) {}

bool Descarga::informar(double f, double& ultimo) {
    if (f >= 1 || f - ultimo >= 0.01) {
        ultimo = f;
        return true;
    }
    return false;
}

QNetworkReply* Descarga::empezar(QNetworkAccessManager& red, const QUrl& url, QFile& archivo) {
    red.setCookieJar(nullptr);
    QNetworkRequest peticion(url);
    peticion.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    peticion.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    peticion.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    peticion.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Counted from the last bytes received, not from the start: a slow but moving download goes on.
    peticion.setTransferTimeout(int(sinDatos_.count()));
    falloEscritura_.clear();
    rechazada_ = false;
    QNetworkReply* r = red.get(peticion);
    // The file is written on the main thread as the data arrives: a bounded buffer keeps each write short
    // (from loopback the whole archive would otherwise come in a few writes of tens of megabytes).
    r->setReadBufferSize(bufferLectura);
    connect(r, &QNetworkReply::metaDataChanged, this, [this, r, &archivo] {
        const int estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (estado != 0 && estado != 200 &&
            !r->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            rechazada_ = true;
        // New headers after part of the file was written: the connection dropped and the network layer
        // asked again by itself. The second body cannot be appended to the first.
        if (archivo.pos() > 0)
            rechazada_ = true;
    });
    connect(r, &QNetworkReply::readyRead, this, [this, r, &archivo] {
        const QByteArray bloque = r->readAll();
        if (rechazada_ || !falloEscritura_.isEmpty())
            return;
        if (archivo.write(bloque) != bloque.size()) {
            falloEscritura_ = archivo.errorString();
            r->abort();
        }
    });
    connect(r, &QNetworkReply::downloadProgress, this, [this, r](qint64 recibido, qint64 total) {
        // Without an announced size nothing is reported, not even the total Qt knows once it is all here.
        if (total <= 0 || !r->header(QNetworkRequest::ContentLengthHeader).isValid())
            return;
        if (informar(double(recibido) / double(total), ultimo_) && progreso_)
            progreso_(ultimo_);
    });
    return r;
}

QCoro::Task<> Descarga::bajar(QUrl url) {
    const QString parcial = destino_ + QStringLiteral(".parcial");
    QFile archivo(parcial);
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ErrorTexto(archivo.errorString());
    QNetworkAccessManager red;
    std::unique_ptr<QNetworkReply> respuesta(empezar(red, url, archivo));
    co_await respuesta.get();
    // Resumed inside the reply's own `finished` (an abort after a failed write emits it at once); the reply
    // and its manager go when this coroutine ends, so that signal is left first.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    QNetworkReply* r = respuesta.get();
    if (!falloEscritura_.isEmpty()) {
        archivo.remove();
        throw ErrorTexto(falloEscritura_);
    }
    const int estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (r->error() != QNetworkReply::NoError && (estado == 0 || estado == 200)) {
        archivo.remove();
        throw ErrorTexto(r->errorString());
    }
    if (estado != 200 || rechazada_) {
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
