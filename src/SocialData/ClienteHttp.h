#pragma once

#include "Cancelacion.h"
#include "ErrorServidor.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <functional>

class QNetworkAccessManager;

struct Peticion {
    QByteArray metodo = "GET";
    QString ruta; // below the base URL, e.g. "/rest/v1/publicaciones"
    QUrlQuery consulta;
    QList<QPair<QByteArray, QByteArray>> cabeceras;
    QByteArray cuerpo;
    std::chrono::milliseconds espera = std::chrono::seconds(30);
    // Send the signed-in person's token (else the publishable key) as the bearer.
    bool conSesion = true;
    // Hand error replies back instead of throwing them.
    bool aceptarErrores = false;
    // When set, the body of a successful reply is read from the reply by this as it arrives (on the main
    // thread) instead of going into the Respuesta, whose body then stays empty. It reads what the device has
    // (reading it into its own buffers spares a copy). A transfer that breaks off after the headers fails
    // with its transport error.
    std::function<void(QIODevice&)> alRecibir;

    Peticion& cabecera(const QByteArray& nombre, const QByteArray& valor);
    Peticion& json(const QJsonValue& valor);
};

struct Respuesta {
    int status = 0;
    QByteArray cuerpo;
    bool exito() const { return status >= 200 && status < 300; }
    QJsonValue json() const; // throws ErrorServidor (decoding) when the body is not JSON
};

// The one request helper under every service client: base URL, the publishable key on every request, the
// bearer token, time-outs, cancellation and the classification of failures into ErrorServidor.
class ClienteHttp : public QObject {
    Q_OBJECT
public:
    using Proveedor = std::function<QCoro::Task<QString>()>;

    ClienteHttp(QUrl base, QString clave, QObject* parent = nullptr);

    const QUrl& base() const { return base_; }
    const QString& clave() const { return clave_; }
    QUrl url(const QString& ruta, const QUrlQuery& consulta = {}) const;

    // Who supplies the bearer token for requests made with a session (the sign-in client).
    void ponerProveedorToken(Proveedor proveedor) { proveedor_ = std::move(proveedor); }
    // Who hands out a fresh token in place of one the backend found expired (the sign-in client).
    using Renovador = std::function<QCoro::Task<QString>(QString vencido)>;
    void ponerRenovadorToken(Renovador renovador) { renovador_ = std::move(renovador); }
    // The longest a request may go without news before it fails as unanswered, whatever its own `espera`
    // (tests shorten it; by default each request's own holds).
    void ponerEsperaMaxima(std::chrono::milliseconds tope) { esperaMaxima_ = tope; }
    // Whether the failure is the backend finding the request's token expired.
    static bool tokenVencido(const std::exception_ptr& error);

    QCoro::Task<Respuesta> enviar(Peticion peticion, Cancelacion cancelacion = {});
    // Ends every request under way as cancelled (`Cancelado`), whatever its own token, and refuses every
    // later one the same way: the application is ending. Their coroutines run to their end at once instead
    // of waiting on a backend that may never answer.
    void cerrar();
    // Sends with an explicit bearer token (the sign-in client's own calls).
    QCoro::Task<Respuesta> enviarCon(Peticion peticion, QString token, Cancelacion cancelacion = {});

    // The seconds of a Retry-After header; 0 when absent or not a number of seconds.
    static int segundosDeEspera(const QByteArray& retryAfter);
    // Which kind of failure a reply's transport error is.
    static ErrorServidor::Tipo tipoDeError(QNetworkReply::NetworkError error);

private:
    QUrl base_;
    QString clave_;
    QNetworkAccessManager* red_;
    Proveedor proveedor_;
    Renovador renovador_;
    // Cancelled by `cerrar`; every request follows it.
    Cancelacion cierre_;
    std::chrono::milliseconds esperaMaxima_ = std::chrono::milliseconds::max();
};
