#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <optional>

// A loopback HTTP server that answers every request with the next canned reply and keeps what it received. It
// stands in only for replies the real gateway never gives (a relay's HTML error page, a malformed 2xx, a 503
// of a proxy whose backend is away), for a server that accepts but never answers, and for one that goes away
// in the middle of a body. In front of the real gateway it passes on the requests whose turn says so.
class RespuestasFijas : public QObject {
public:
    struct Recibida {
        QByteArray metodo;
        QByteArray ruta;
        QMap<QByteArray, QByteArray> cabeceras; // lower-case names
        QByteArray cuerpo;
    };
    struct Respuesta {
        int status = 200;
        QByteArray cuerpo;
        QByteArray tipo = "application/json";
        qsizetype enviados = -1; // the bytes of the body sent before the connection closes; -1: all
        bool reenviar = false;
    };
    // Changes a reply of the gateway before it is passed back.
    using Retoque = std::function<void(const Recibida&, Respuesta&)>;

    RespuestasFijas() {
        servidor_.listen(QHostAddress::LocalHost);
        connect(&servidor_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = servidor_.nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { leer(s); });
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(servidor_.serverPort()); }
    void responder(int status, const QByteArray& cuerpo, const QByteArray& tipo = "application/json") {
        respuestas_.append({status, cuerpo, tipo});
    }
    // The next request goes on to the gateway at `destino` (see reenviarA) and its reply comes back.
    void reenviar() {
        Respuesta r;
        r.reenviar = true;
        respuestas_.append(r);
    }
    void reenviarA(const QUrl& destino, Retoque retoque = {}) {
        destino_ = destino;
        retoque_ = std::move(retoque);
    }
    // From now on, once the canned replies are used: a success that announces the whole body, sends its
    // first `enviados` bytes and closes the connection.
    void responderSiempreCortada(const QByteArray& cuerpo, qsizetype enviados) {
        siempre_ = Respuesta{200, cuerpo, "application/json", enviados};
    }
    // Accept requests and never answer them.
    void callar() { callado_ = true; }
    const QList<Recibida>& recibidas() const { return recibidas_; }

private:
    void leer(QTcpSocket* s) {
        QByteArray& b = buffers_[s];
        b += s->readAll();
        const qsizetype fin = b.indexOf("\r\n\r\n");
        if (fin < 0)
            return;
        Recibida r;
        const QList<QByteArray> lineas = b.left(fin).split('\n');
        const QList<QByteArray> primera = lineas.value(0).trimmed().split(' ');
        r.metodo = primera.value(0);
        r.ruta = primera.value(1);
        for (qsizetype i = 1; i < lineas.size(); ++i) {
            const qsizetype dp = lineas[i].indexOf(':');
            if (dp > 0)
                r.cabeceras.insert(lineas[i].left(dp).trimmed().toLower(), lineas[i].mid(dp + 1).trimmed());
        }
        const qsizetype largo = r.cabeceras.value("content-length").toLongLong();
        if (b.size() < fin + 4 + largo)
            return;
        r.cuerpo = b.mid(fin + 4, largo);
        b.remove(0, fin + 4 + largo);
        recibidas_.append(r);
        if (callado_)
            return;
        const Respuesta resp = !respuestas_.isEmpty() ? respuestas_.takeFirst()
                               : siempre_             ? *siempre_
                                                      : Respuesta{404, "{}"};
        if (resp.reenviar)
            pasar(s, r);
        else
            escribir(s, resp);
    }

    static void escribir(QTcpSocket* s, const Respuesta& resp) {
        s->write("HTTP/1.1 " + QByteArray::number(resp.status) + " X\r\nContent-Type: " + resp.tipo +
                 "\r\nContent-Length: " + QByteArray::number(resp.cuerpo.size()) + "\r\n\r\n" +
                 (resp.enviados < 0 ? resp.cuerpo : resp.cuerpo.left(resp.enviados)));
        if (resp.enviados >= 0)
            s->disconnectFromHost();
    }

    void pasar(QTcpSocket* s, const Recibida& r) {
        QNetworkRequest req(QUrl(destino_.toString() + QString::fromUtf8(r.ruta)));
        for (auto it = r.cabeceras.cbegin(); it != r.cabeceras.cend(); ++it)
            if (it.key() != "host" && it.key() != "content-length" && it.key() != "connection" &&
                it.key() != "accept-encoding")
                req.setRawHeader(it.key(), it.value());
        QNetworkReply* reply = red_.sendCustomRequest(req, r.metodo, r.cuerpo);
        connect(reply, &QNetworkReply::finished, this, [this, reply, r, s = QPointer<QTcpSocket>(s)] {
            reply->deleteLater();
            Respuesta resp{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                           reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
            if (retoque_)
                retoque_(r, resp);
            if (s)
                escribir(s, resp);
        });
    }

    QTcpServer servidor_;
    QList<Respuesta> respuestas_;
    QList<Recibida> recibidas_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    bool callado_ = false;
    std::optional<Respuesta> siempre_;
    QUrl destino_;
    Retoque retoque_;
    QNetworkAccessManager red_;
};
