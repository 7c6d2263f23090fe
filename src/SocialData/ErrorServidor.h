#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <exception>

// A failure of the backend client, with its kind: the network, an error reply of the backend (HTTP status and
// the server's JSON error), or a reply that does not have the expected form. Its description is Spanish where
// the kind alone decides it (network failures); an error reply describes itself by the backend's own message.
class ErrorServidor : public std::exception {
public:
    enum class Tipo {
        SinConexion,   // no network at all, host not found
        NoConecta,     // the server refused or closed the connection
        TiempoAgotado, // no answer in time
        Red,           // any other transport failure (TLS, protocol)
        Http,          // an error reply: status() and cuerpo()
        Decodificacion // a reply or row that does not have the expected form
    };

    ErrorServidor(Tipo tipo, QString descripcion, int status = 0, QByteArray cuerpo = {});

    static ErrorServidor red(Tipo tipo, const QString& detalle = {});
    // `reintentarEn`: the seconds of the reply's Retry-After, 0 when it had none.
    static ErrorServidor http(int status, const QByteArray& cuerpo, int reintentarEn = 0);
    static ErrorServidor decodificacion(const QString& detalle);

    Tipo tipo() const noexcept { return tipo_; }
    bool esDeRed() const noexcept { return tipo_ != Tipo::Http && tipo_ != Tipo::Decodificacion; }
    // Whether the failure says the backend could not be reached: no network or no answer, a connection
    // refused or reset, or a relay in front of it that found it down (502, 503, 504). A write that failed
    // so may be sent again as it is; any other failure is the backend's answer to that write.
    static bool sinRespuesta(const std::exception& e) noexcept;
    // Whether a write that failed so may still land: its request may have reached the backend (no answer in
    // time, a connection lost after sending, a relay that gave up waiting). A connection refused, no network
    // and a relay that found the backend down say it never got there.
    static bool puedeHaberLlegado(const std::exception& e) noexcept;
    int status() const noexcept { return status_; }
    const QByteArray& cuerpo() const noexcept { return cuerpo_; }
    // How many seconds the backend asked to wait before trying again; 0 when it did not say.
    int reintentarEn() const noexcept { return reintentarEn_; }
    // The error body as JSON (empty when it is not an object).
    QJsonObject json() const;
    // The backend's own message: `message` (tables), `msg` or `error_description` (sign-in), `error`.
    QString mensajeServidor() const;
    // The backend's machine-readable code: the sign-in service's `error_code` ("invalid_credentials"), or the
    // SQLSTATE `code` of a table error ("42501"); empty when the reply carries none. The sign-in service's
    // `code` is its HTTP status, a number, and is not taken.
    QString codigo() const;

    const QString& descripcion() const noexcept { return descripcion_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    Tipo tipo_;
    QString descripcion_;
    int status_;
    QByteArray cuerpo_;
    QByteArray utf8_;
    int reintentarEn_ = 0;
};

// The session is over: the sign-in service refused its refresh token (revoked, or the account is gone).
// Nothing is taken from this device until the person signs in again.
class SesionTerminada : public ErrorServidor {
public:
    SesionTerminada();
};
