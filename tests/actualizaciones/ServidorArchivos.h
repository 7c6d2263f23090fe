#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback HTTP server of fixed answers, for what the test backend cannot do: no announced length, a
// transfer cut halfway, a transfer that stalls, a chosen status.
class ServidorArchivos : public QObject {
public:
    struct Respuesta {
        int estado = 200;
        QByteArray cuerpo;
        bool conLargo = true;  // announce Content-Length
        qsizetype cortar = -1; // close after this many body bytes
        bool retener = false;  // keep the connection open after what was sent, until soltar()
        int colgar = 0;        // close this many requests first without a byte of answer
    };

    ServidorArchivos() {
        servidor_.listen(QHostAddress::LocalHost);
        connect(&servidor_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = servidor_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { atender(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& ruta) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(servidor_.serverPort()).arg(ruta);
    }
    void poner(const QString& ruta, Respuesta r) { respuestas_.insert(u'/' + ruta, std::move(r)); }
    int pedidos(const QString& ruta) const { return pedidos_.value(u'/' + ruta); }
    // Closes the connections that were kept open: their transfers end cut. What was written goes out first
    // (an abort would drop it, and a client that got no byte sends its request again).
    void soltar() {
        for (const QPointer<QTcpSocket>& s : std::exchange(retenidos_, {}))
            if (s)
                s->disconnectFromHost();
    }

private:
    void atender(QTcpSocket* s) {
        pedido_[s] += s->readAll();
        const QByteArray& p = pedido_[s];
        if (!p.contains("\r\n\r\n"))
            return;
        const QString ruta = QString::fromLatin1(p.split(' ').value(1));
        pedido_.remove(s);
        const int numero = ++pedidos_[ruta];
        const Respuesta r = respuestas_.value(ruta, Respuesta{404, "no"});
        if (numero <= r.colgar) {
            s->disconnectFromHost();
            return;
        }
        QByteArray cabeza = "HTTP/1.1 " + QByteArray::number(r.estado) + " X\r\nConnection: close\r\n";
        if (r.conLargo)
            cabeza += "Content-Length: " + QByteArray::number(r.cuerpo.size()) + "\r\n";
        s->write(cabeza + "\r\n");
        s->write(r.cortar >= 0 ? r.cuerpo.left(r.cortar) : r.cuerpo);
        if (r.retener)
            retenidos_ << s;
        else
            s->disconnectFromHost();
    }

    QTcpServer servidor_;
    QHash<QString, Respuesta> respuestas_;
    QHash<QTcpSocket*, QByteArray> pedido_;
    QHash<QString, int> pedidos_;
    QList<QPointer<QTcpSocket>> retenidos_;
};
