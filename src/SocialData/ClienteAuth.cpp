#include "ClienteAuth.h"

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>

namespace {

Q_LOGGING_CATEGORY(registroSesion, "pelmaro.sesion")

const QString claveSesion = QStringLiteral("pelmaro.sesion");
const QString claveVerificador = QStringLiteral("pelmaro.sesion-code-verifier");
// Refresh this long before the token expires, so a request never goes out with a token that dies on the way;
// a third of a lifetime that is not longer, so that a fresh token is not due for a refresh at once again.
constexpr qint64 margenMaximo = 90;

qint64 ahora() {
    return QDateTime::currentSecsSinceEpoch();
}

QJsonObject objeto(const Respuesta& r) {
    const QJsonValue v = r.json();
    if (!v.isObject())
        throw ErrorServidor::decodificacion(QStringLiteral("se esperaba un objeto"));
    return v.toObject();
}

// QCoro's co_return moves from any lvalue it is given: a member must be handed over as a copy.
template <typename T> T copia(const T& valor) {
    return valor;
}

// docs/corrutinas.md, rule 5: no string literal's array in a coroutine frame.
ErrorServidor rechazo(const char* mensaje) {
    return ErrorServidor::http(401,
                               QJsonDocument(QJsonObject{{QStringLiteral("msg"), QString::fromUtf8(mensaje)}})
                                   .toJson(QJsonDocument::Compact));
}

} // namespace

SesionAuth SesionAuth::desdeJson(const QJsonObject& o) {
    SesionAuth s;
    s.accessToken = o.value(QLatin1String("access_token")).toString();
    s.refreshToken = o.value(QLatin1String("refresh_token")).toString();
    s.usuario = o.value(QLatin1String("user")).toObject();
    if (s.accessToken.isEmpty() || s.refreshToken.isEmpty() || s.usuarioId().isEmpty())
        throw ErrorServidor::decodificacion(QStringLiteral("sesión incompleta"));
    const QJsonValue expira = o.value(QLatin1String("expires_at"));
    s.duracion = qint64(o.value(QLatin1String("expires_in")).toDouble(0));
    if (expira.isDouble())
        s.expiraEn = qint64(expira.toDouble());
    else
        s.expiraEn = ahora() + (s.duracion > 0 ? s.duracion : 3600);
    return s;
}

qint64 SesionAuth::margen() const {
    return duracion > 0 && duracion <= margenMaximo ? duracion / 3 : margenMaximo;
}

QJsonObject SesionAuth::aJson() const {
    return {{QStringLiteral("access_token"), accessToken},
            {QStringLiteral("token_type"), QStringLiteral("bearer")},
            {QStringLiteral("expires_at"), double(expiraEn)},
            {QStringLiteral("expires_in"), double(duracion)},
            {QStringLiteral("refresh_token"), refreshToken},
            {QStringLiteral("user"), usuario}};
}

ClienteAuth::ClienteAuth(ClienteHttp* http, std::unique_ptr<AlmacenSesion> almacen, QObject* parent)
    : QObject(parent), http_(http), almacen_(std::move(almacen)) {
    temporizador_.setSingleShot(true);
    connect(&temporizador_, &QTimer::timeout, this, [this] { refrescoAutomatico(); });
}

ClienteAuth::~ClienteAuth() = default;

QCoro::Task<> ClienteAuth::cargar() {
    if (cargada_)
        co_return;
    if (cargando_) {
        co_await qCoro(this, &ClienteAuth::cargaTerminada);
        co_return;
    }
    cargando_ = true;
    std::optional<QByteArray> guardada;
    try {
        guardada = co_await almacen_->leer(claveSesion);
    } catch (const std::exception& e) {
        // Starting signed out is the answer to an unreadable store; the reason goes to the log.
        qCWarning(registroSesion) << "the stored session could not be read:" << e.what();
    }
    if (guardada) {
        try {
            sesion_ = SesionAuth::desdeJson(QJsonDocument::fromJson(*guardada).object());
        } catch (const ErrorServidor&) {
            sesion_.reset();
        }
    }
    cargada_ = true;
    cargando_ = false;
    programarRefresco();
    emit cargaTerminada();
}

QCoro::Task<std::optional<SesionAuth>> ClienteAuth::sesionVigente() {
    co_await cargar();
    if (!sesion_)
        co_return std::nullopt;
    if (sesion_->expiraEn - sesion_->margen() > ahora())
        co_return copia(sesion_);
    co_return co_await refrescar();
}

namespace {
// What a failed refresh means for a request: the session is over, or the service could not answer.
[[noreturn]] void lanzarFalloDeToken(const std::exception_ptr& error, bool terminada) {
    if (terminada)
        throw SesionTerminada();
    std::rethrow_exception(error);
}
} // namespace

QCoro::Task<QString> ClienteAuth::token() {
    std::exception_ptr error;
    try {
        const auto s = co_await sesionVigente();
        if (s)
            co_return s->accessToken;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // Refreshed ahead of its expiry: a token that has not expired yet is still good.
        if (sesion_ && sesion_->expiraEn > ahora())
            co_return copia(sesion_->accessToken);
        lanzarFalloDeToken(error, !sesion_ && terminada_);
    }
    if (terminada_)
        throw SesionTerminada();
    co_return http_->clave();
}

QCoro::Task<QString> ClienteAuth::renovar(QString vencido) {
    co_await cargar();
    if (sesion_ && sesion_->accessToken != vencido)
        co_return copia(sesion_->accessToken);
    if (!sesion_)
        co_return co_await token();
    std::exception_ptr error;
    try {
        const SesionAuth s = co_await refrescar();
        co_return s.accessToken;
    } catch (...) {
        error = std::current_exception();
    }
    lanzarFalloDeToken(error, !sesion_ && terminada_);
}

QCoro::Task<SesionAuth> ClienteAuth::refrescar() {
    // A refresh token is spent by its use: one refresh at a time, and the others wait for its outcome.
    if (refrescando_) {
        co_await qCoro(this, &ClienteAuth::refrescoTerminado);
        if (!sesion_)
            throw rechazo("Invalid Refresh Token: Refresh Token Not Found");
        // Its outcome is this one's: a failure is not a fresh session.
        if (falloRefresco_)
            std::rethrow_exception(falloRefresco_);
        co_return copia(*sesion_);
    }
    refrescando_ = true;
    const QString refreshToken = sesion_ ? sesion_->refreshToken : QString();
    std::exception_ptr fallo;
    bool rechazado = false;
    try {
        SesionAuth s = co_await pedirSesion(PeticionesAuth::refresco(refreshToken));
        co_await guardar(s);
        falloRefresco_ = nullptr;
        refrescando_ = false;
        emit refrescoTerminado();
        co_return s;
    } catch (const ErrorServidor& e) {
        rechazado = esRechazoDelToken(e);
        fallo = std::current_exception();
    }
    refrescando_ = false;
    falloRefresco_ = fallo;
    // A refused refresh token means the session is over (revoked, or the account is gone).
    if (rechazado) {
        terminada_ = true;
        co_await olvidar();
    } else {
        reintentarRefresco();
    }
    emit refrescoTerminado();
    std::rethrow_exception(fallo);
}

void ClienteAuth::programarRefresco() {
    temporizador_.stop();
    reintentosRefresco_ = 0;
    if (!sesion_)
        return;
    const qint64 espera = std::max<qint64>(0, sesion_->expiraEn - sesion_->margen() - ahora());
    temporizador_.start(int(std::min<qint64>(espera, 24 * 3600) * 1000));
}

std::chrono::milliseconds ClienteAuth::esperaReintento(int reintentos) {
    std::chrono::milliseconds espera = esperaPrimerReintento;
    for (int i = 0; i < reintentos && espera < esperaMaximaReintento; ++i)
        espera *= 2;
    return std::min(espera, esperaMaximaReintento);
}

bool ClienteAuth::esRechazoDelToken(const ErrorServidor& e) {
    // A slow or throttled service has not looked at the token.
    return e.tipo() == ErrorServidor::Tipo::Http && e.status() >= 400 && e.status() < 500 &&
           e.status() != 408 && e.status() != 429;
}

QCoro::Task<> ClienteAuth::refrescoAutomatico() {
    // A refresh a request has started sets the timer again when it ends. Joining it instead would leave this
    // task waiting for a signal that never comes if the client goes first.
    if (!sesion_ || refrescando_)
        co_return;
    try {
        co_await refrescar();
    } catch (...) {
        // The timer's own refresh has no caller to tell; a failure has set the timer for another try.
    }
}

void ClienteAuth::reintentarRefresco() {
    // Any failure but a refused token (the network, a backend that is down or answers 5xx) is tried again,
    // waiting longer each time, so that the realtime channel gets its new token without waiting for a
    // request. A timer still set for the session's expiry is left as it is.
    if (sesion_ && !temporizador_.isActive()) {
        temporizador_.start(esperaReintento(reintentosRefresco_));
        ++reintentosRefresco_;
    }
}

QCoro::Task<SesionAuth> ClienteAuth::pedirSesion(Peticion peticion) {
    const Respuesta r = co_await http_->enviarCon(peticion, http_->clave());
    co_return SesionAuth::desdeJson(objeto(r));
}

QCoro::Task<> ClienteAuth::guardar(SesionAuth sesion) {
    sesion_ = sesion;
    terminada_ = false;
    cargada_ = true;
    programarRefresco();
    emit tokenCambiado(sesion.accessToken);
    try {
        co_await almacen_->guardar(claveSesion, QJsonDocument(sesion.aJson()).toJson(QJsonDocument::Compact));
    } catch (const std::exception& e) {
        // The session stays good for this run; only the next start has to sign in again. The tokens are
        // never written to the log, only that the save failed and why.
        qCWarning(registroSesion) << "the session could not be saved:" << e.what();
    }
}

QCoro::Task<> ClienteAuth::olvidar() {
    const bool habia = sesion_.has_value();
    sesion_.reset();
    temporizador_.stop();
    try {
        co_await almacen_->quitar(claveSesion);
    } catch (const std::exception& e) {
        // The session is already forgotten in memory; a stale copy in the store is refused at the next start.
        qCWarning(registroSesion) << "the stored session could not be removed:" << e.what();
    }
    if (habia)
        emit tokenCambiado(http_->clave());
}

QCoro::Task<SesionAuth> ClienteAuth::iniciar(Peticion peticion) {
    SesionAuth s = co_await pedirSesion(std::move(peticion));
    co_await guardar(s);
    co_return s;
}

QCoro::Task<SesionAuth> ClienteAuth::conContrasena(QString correo, QString contrasena) {
    co_return co_await iniciar(PeticionesAuth::contrasena(correo, contrasena));
}

QCoro::Task<QJsonObject> ClienteAuth::registrarse(QString correo, QString contrasena, QJsonObject datos) {
    const QJsonObject o = objeto(
        co_await http_->enviarCon(PeticionesAuth::registro(correo, contrasena, datos), http_->clave()));
    if (o.value(QLatin1String("access_token")).isString())
        co_await guardar(SesionAuth::desdeJson(o));
    co_return o;
}

QCoro::Task<SesionAuth> ClienteAuth::verificar(QString tipo, QString correo, QString codigo) {
    const Respuesta r =
        co_await http_->enviarCon(PeticionesAuth::verificacion(tipo, correo, codigo), http_->clave());
    SesionAuth s = SesionAuth::desdeJson(objeto(r));
    co_await guardar(s);
    co_return s;
}

QCoro::Task<> ClienteAuth::reenviar(QString tipo, QString correo) {
    co_await http_->enviarCon(PeticionesAuth::reenvio(tipo, correo), http_->clave());
}

QCoro::Task<> ClienteAuth::recuperar(QString correo) {
    co_await http_->enviarCon(PeticionesAuth::recuperacion(correo), http_->clave());
}

QCoro::Task<QString> ClienteAuth::tokenObligatorio() {
    const auto s = co_await sesionVigente();
    if (!s)
        throw rechazo("Auth session missing!");
    co_return s->accessToken;
}

QCoro::Task<QJsonObject> ClienteAuth::usuario() {
    const QString token = co_await tokenObligatorio();
    co_return objeto(co_await http_->enviarCon(PeticionesAuth::usuario(), token));
}

QCoro::Task<QJsonObject> ClienteAuth::actualizarUsuario(QJsonObject cambios) {
    const QString token = co_await tokenObligatorio();
    const QJsonObject u = objeto(co_await http_->enviarCon(PeticionesAuth::actualizacion(cambios), token));
    if (sesion_ && u.value(QLatin1String("id")).isString()) {
        SesionAuth nueva = *sesion_;
        nueva.usuario = u;
        co_await guardar(nueva);
    }
    co_return u;
}

QCoro::Task<SesionAuth> ClienteAuth::conIdToken(QString proveedor, QString idToken, QString nonce) {
    co_return co_await iniciar(PeticionesAuth::idToken(proveedor, idToken, nonce));
}

QString ClienteAuth::nuevoVerificador() {
    static const char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    QString v;
    auto* azar = QRandomGenerator::system();
    for (int i = 0; i < 64; ++i)
        v.append(QLatin1Char(alfabeto[azar->bounded(int(sizeof(alfabeto) - 1))]));
    return v;
}

QString ClienteAuth::desafio(const QString& verificador) {
    return QString::fromLatin1(QCryptographicHash::hash(verificador.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QCoro::Task<QUrl> ClienteAuth::urlProveedor(QString proveedor, QString redireccion, QString scopes,
                                            QList<QPair<QString, QString>> parametros) {
    const QString verificador = nuevoVerificador();
    co_await almacen_->guardar(claveVerificador, verificador.toLatin1());
    co_return http_->url(
        QStringLiteral("/auth/v1/authorize"),
        PeticionesAuth::autorizacion(proveedor, redireccion, scopes, desafio(verificador), parametros));
}

QCoro::Task<SesionAuth> ClienteAuth::intercambiarCodigo(QString codigo) {
    const auto verificador = co_await almacen_->leer(claveVerificador);
    if (!verificador)
        throw rechazo("PKCE code verifier not found in storage.");
    co_await almacen_->quitar(claveVerificador);
    co_return co_await iniciar(PeticionesAuth::intercambio(codigo, QString::fromLatin1(*verificador)));
}

QCoro::Task<> ClienteAuth::cerrarSesion(QString alcance) {
    co_await cargar();
    terminada_ = false;
    if (sesion_) {
        const QString token = sesion_->accessToken;
        try {
            co_await http_->enviarCon(PeticionesAuth::salida(alcance), token);
        } catch (...) {
            // The session is forgotten here whatever the service answers.
        }
    }
    co_await olvidar();
}

namespace PeticionesAuth {

namespace {
Peticion post(const QString& ruta, const QJsonObject& cuerpo) {
    Peticion p;
    p.metodo = "POST";
    p.ruta = QStringLiteral("/auth/v1") + ruta;
    p.json(cuerpo);
    // What the service's own clients send; it chooses the answer's format by it.
    p.cabecera("X-Supabase-Api-Version", "2024-01-01");
    return p;
}
} // namespace

Peticion token(const QString& grant, const QJsonObject& cuerpo) {
    Peticion p = post(QStringLiteral("/token"), cuerpo);
    p.consulta.addQueryItem(QStringLiteral("grant_type"), grant);
    return p;
}

Peticion contrasena(const QString& correo, const QString& contrasena) {
    return token(QStringLiteral("password"),
                 {{QStringLiteral("email"), correo}, {QStringLiteral("password"), contrasena}});
}

Peticion refresco(const QString& refreshToken) {
    return token(QStringLiteral("refresh_token"), {{QStringLiteral("refresh_token"), refreshToken}});
}

Peticion registro(const QString& correo, const QString& contrasena, const QJsonObject& datos) {
    return post(QStringLiteral("/signup"), {{QStringLiteral("email"), correo},
                                            {QStringLiteral("password"), contrasena},
                                            {QStringLiteral("data"), datos}});
}

Peticion verificacion(const QString& tipo, const QString& correo, const QString& codigo) {
    return post(QStringLiteral("/verify"), {{QStringLiteral("type"), tipo},
                                            {QStringLiteral("email"), correo},
                                            {QStringLiteral("token"), codigo}});
}

Peticion reenvio(const QString& tipo, const QString& correo) {
    return post(QStringLiteral("/resend"),
                {{QStringLiteral("type"), tipo}, {QStringLiteral("email"), correo}});
}

Peticion recuperacion(const QString& correo) {
    return post(QStringLiteral("/recover"), {{QStringLiteral("email"), correo}});
}

Peticion usuario() {
    Peticion p;
    p.ruta = QStringLiteral("/auth/v1/user");
    p.cabecera("X-Supabase-Api-Version", "2024-01-01");
    return p;
}

Peticion actualizacion(const QJsonObject& cambios) {
    Peticion p = post(QStringLiteral("/user"), cambios);
    p.metodo = "PUT";
    return p;
}

Peticion idToken(const QString& proveedor, const QString& idToken, const QString& nonce) {
    QJsonObject cuerpo{{QStringLiteral("provider"), proveedor}, {QStringLiteral("id_token"), idToken}};
    if (!nonce.isEmpty())
        cuerpo.insert(QStringLiteral("nonce"), nonce);
    return token(QStringLiteral("id_token"), cuerpo);
}

Peticion intercambio(const QString& codigo, const QString& verificador) {
    return token(QStringLiteral("pkce"),
                 {{QStringLiteral("auth_code"), codigo}, {QStringLiteral("code_verifier"), verificador}});
}

Peticion salida(const QString& alcance) {
    Peticion p = post(QStringLiteral("/logout"), {});
    p.cuerpo.clear();
    p.cabeceras.removeIf([](const auto& c) { return c.first == "Content-Type"; });
    p.consulta.addQueryItem(QStringLiteral("scope"), alcance);
    p.aceptarErrores = true;
    return p;
}

QUrlQuery autorizacion(const QString& proveedor, const QString& redireccion, const QString& scopes,
                       const QString& desafio, const QList<QPair<QString, QString>>& parametros) {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("provider"), proveedor);
    q.addQueryItem(QStringLiteral("redirect_to"), redireccion);
    if (!scopes.isEmpty())
        q.addQueryItem(QStringLiteral("scopes"), scopes);
    q.addQueryItem(QStringLiteral("code_challenge"), desafio);
    q.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    for (const auto& [nombre, valor] : parametros)
        q.addQueryItem(nombre, valor);
    return q;
}

} // namespace PeticionesAuth
