#pragma once

#include "AlmacenSesion.h"
#include "ClienteHttp.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

// A session as the sign-in service hands it out.
struct SesionAuth {
    QString accessToken;
    QString refreshToken;
    qint64 expiraEn = 0; // seconds since 1970
    qint64 duracion = 0; // the access token's lifetime in seconds; 0 when unknown
    QJsonObject usuario;

    static SesionAuth desdeJson(const QJsonObject& o); // throws ErrorServidor (decoding)
    QJsonObject aJson() const;
    QString usuarioId() const { return usuario.value(QLatin1String("id")).toString().toLower(); }
    // How long before it expires the access token is refreshed.
    qint64 margen() const;
};

// The requests of the sign-in service, one per endpoint.
namespace PeticionesAuth {
Peticion token(const QString& grant, const QJsonObject& cuerpo);
Peticion contrasena(const QString& correo, const QString& contrasena);
Peticion refresco(const QString& refreshToken);
Peticion registro(const QString& correo, const QString& contrasena, const QJsonObject& datos);
Peticion verificacion(const QString& tipo, const QString& correo, const QString& codigo);
Peticion reenvio(const QString& tipo, const QString& correo);
Peticion recuperacion(const QString& correo);
Peticion usuario();
Peticion actualizacion(const QJsonObject& cambios);
Peticion idToken(const QString& proveedor, const QString& idToken, const QString& nonce);
Peticion intercambio(const QString& codigo, const QString& verificador);
Peticion salida(const QString& alcance);
QUrlQuery autorizacion(const QString& proveedor, const QString& redireccion, const QString& scopes,
                       const QString& desafio, const QList<QPair<QString, QString>>& parametros);
} // namespace PeticionesAuth

// The sign-in service (/auth/v1): the session in its storage, the code-exchange flow, automatic refresh of
// the access token, and one typed method per request.
class ClienteAuth : public QObject {
    Q_OBJECT
public:
    ClienteAuth(ClienteHttp* http, std::unique_ptr<AlmacenSesion> almacen, QObject* parent = nullptr);
    ~ClienteAuth() override;

    // The stored session, refreshed first when it is about to expire; none without one. Throws when the
    // refresh fails (a refused refresh also removes the stored session).
    QCoro::Task<std::optional<SesionAuth>> sesionVigente();
    // The bearer for requests: the session's access token, else the publishable key. An expired token is
    // never handed out: when its refresh fails, this throws that failure (the service could not answer: a
    // write waits and tries again), or SesionTerminada once the service refused the refresh token.
    QCoro::Task<QString> token();
    // A fresh token in place of `vencido`, which the backend found expired: refreshed now unless it was
    // already replaced. Throws as token() does.
    QCoro::Task<QString> renovar(QString vencido);
    // The session the client holds now, without any request (after the first load).
    const std::optional<SesionAuth>& actual() const { return sesion_; }
    // Whether the session had to stay in memory, away from the keychain it was meant for.
    bool sinLlavero() const { return almacen_->sinLlavero(); }

    QCoro::Task<SesionAuth> conContrasena(QString correo, QString contrasena);
    // A session object, or a user alone when the address must be confirmed first.
    QCoro::Task<QJsonObject> registrarse(QString correo, QString contrasena, QJsonObject datos);
    QCoro::Task<SesionAuth> verificar(QString tipo, QString correo, QString codigo);
    QCoro::Task<> reenviar(QString tipo, QString correo);
    QCoro::Task<> recuperar(QString correo);
    QCoro::Task<QJsonObject> usuario();
    QCoro::Task<QJsonObject> actualizarUsuario(QJsonObject cambios);
    QCoro::Task<SesionAuth> conIdToken(QString proveedor, QString idToken, QString nonce);
    // The provider's sign-in address; keeps a new code verifier for the exchange.
    QCoro::Task<QUrl> urlProveedor(QString proveedor, QString redireccion, QString scopes,
                                   QList<QPair<QString, QString>> parametros);
    // Exchanges the code of a sign-in callback with the kept verifier.
    QCoro::Task<SesionAuth> intercambiarCodigo(QString codigo);
    // Signs out (scope "global", "local" or "others") and forgets the session whatever the answer.
    QCoro::Task<> cerrarSesion(QString alcance);

    // The wait before the n-th new try (from 0) of a timed refresh that failed: doubling up to a cap.
    static std::chrono::milliseconds esperaReintento(int reintentos);
    static constexpr std::chrono::milliseconds esperaPrimerReintento{2000};
    static constexpr std::chrono::milliseconds esperaMaximaReintento{5 * 60 * 1000};
    // Whether a failed refresh means the refresh token was refused (the session is over), not that the
    // service could not answer.
    static bool esRechazoDelToken(const ErrorServidor& e);

    // Exposed for tests: RFC 7636 S256.
    static QString desafio(const QString& verificador);
    static QString nuevoVerificador();

signals:
    // A new access token (after a sign-in or a refresh), or the publishable key after a sign-out.
    void tokenCambiado(const QString& token);

private:
    QCoro::Task<> cargar();
    QCoro::Task<SesionAuth> refrescar();
    QCoro::Task<SesionAuth> pedirSesion(Peticion peticion);
    QCoro::Task<SesionAuth> iniciar(Peticion peticion);
    QCoro::Task<QString> tokenObligatorio();
    QCoro::Task<> guardar(SesionAuth sesion);
    QCoro::Task<> olvidar();
    void programarRefresco();
    QCoro::Task<> refrescoAutomatico();
    void reintentarRefresco();

    ClienteHttp* http_;
    std::unique_ptr<AlmacenSesion> almacen_;
    std::optional<SesionAuth> sesion_;
    bool cargada_ = false;
    bool cargando_ = false;
    bool refrescando_ = false;
    // The service refused the refresh token: the session ended without the person signing out.
    bool terminada_ = false;
    // How the last refresh failed; none after one that succeeded.
    std::exception_ptr falloRefresco_;
    int reintentosRefresco_ = 0;
    QTimer temporizador_;

signals:
    void cargaTerminada();
    void refrescoTerminado();
};
