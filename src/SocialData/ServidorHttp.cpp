/*
 * Implements the backend door over HTTP with four clients: a plain HTTP client, and the auth,
 * table and realtime clients that share its address, key and session token. Sign-in methods go
 * through the auth client and turn its failures into sentences for the person, or into FaltaCodigo
 * or Cancelado where the caller must act differently. Profile and device methods go through the
 * table client, and most let its errors pass unchanged. Methods promised never to fail swallow
 * exceptions and answer with an empty value instead. The auth client owns the session state, and
 * the synchronous getters read it without a request.
 */
#include "ServidorHttp.h"

#include "AlmacenLlavero.h"
#include "Cancelado.h"
#include "Configuracion.h"
#include "ErrorSocial.h"
#include "FaltaCodigo.h"
#include "Plataforma/sistema/RetornoWeb.h"
#include "SesionEnMemoria.h"
#include "Traducir.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The scheme is repeated as the second argument of RetornoWeb::abrir in conProveedorWeb, so the
// two must change together.
const QString redireccionWeb = QStringLiteral("varoviriraroz://auth");
// Shared by the sign-up confirmation and the password recovery, which answer with this one
// sentence whenever verifying the code throws.
const QString codigoIncorrecto = QStringLiteral("El código no es correcto o ya venció.");

QString idDe(const SesionAuth& s) {
    return s.usuarioId();
}

// Serves two purposes: the metadata sent with a sign-up, and the column written to `perfiles`
// after an Apple sign-in.
QJsonObject metadatosNombre(const QString& nombre) {
    return {{QStringLiteral("nombre"), nombre}};
}

QJsonObject soloContrasena(const QString& nueva) {
    return {{QStringLiteral("password"), nueva}};
}

QJsonObject unaClave(const char* clave, const QJsonValue& valor) {
    QJsonObject o;
    o.insert(QLatin1String(clave), valor);
    return o;
}

// The row filter for the updates of `perfiles`: without it an update would not be tied to one
// person's row.
QList<QPair<QString, QString>> porId(const QString& id) {
    return {{QStringLiteral("id"), id}};
}

// The provider's refusal as the callback carries it: by its code when it has one, else by its text.
QString mensajeDeVuelta(const QUrlQuery& q) {
    // An empty translation means the code is absent or has no sentence of its own, so the
    // description is tried next.
    const QString porCodigo =
        traducirCodigo(q.queryItemValue(QStringLiteral("error_code"), QUrl::FullyDecoded));
    if (!porCodigo.isEmpty())
        return porCodigo;
    const QString error = q.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
    if (error.isEmpty())
        return QStringLiteral("No se pudo iniciar sesión.");
    // A description without a translation is shown as the provider wrote it, which tells the
    // person more than a generic sentence.
    const QString traducido = traducirTexto(error);
    return traducido.isEmpty() ? error : traducido;
}

} // namespace

// Both arms of the choice are converted to the base pointer because the conditional operator needs
// one common type. With `enMemoria` the session is kept by SesionEnMemoria, otherwise by the
// keychain store.
ServidorHttp::ServidorHttp(bool enMemoria)
    : ServidorHttp(Configuracion::url(), Configuracion::clavePublica(),
                   enMemoria ? std::unique_ptr<AlmacenSesion>(std::make_unique<SesionEnMemoria>())
                             : std::unique_ptr<AlmacenSesion>(std::make_unique<AlmacenLlavero>())) {}

// The auth client is built on the HTTP client, so `http_` must be declared before `auth_`, and
// `auth_` before `realtime_`: members are initialised in declaration order, whatever the order
// written here.
ServidorHttp::ServidorHttp(QUrl url, QString clave, std::unique_ptr<AlmacenSesion> almacen)
    : http_(std::make_unique<ClienteHttp>(url, clave)),
      auth_(std::make_unique<ClienteAuth>(http_.get(), std::move(almacen))),
      rest_(std::make_unique<ClienteRest>(http_.get())),
      realtime_(
          std::make_unique<ClienteRealtime>(url, clave, [auth = auth_.get()] { return auth->token(); })) {
    // The HTTP client needs the auth client for its tokens and the auth client needs it for its
    // requests. The circle is closed here, once both exist, with callbacks that hold a plain
    // pointer and own nothing.
    http_->ponerProveedorToken([auth = auth_.get()] { return auth->token(); });
    http_->ponerRenovadorToken(
        [auth = auth_.get()](QString vencido) { return auth->renovar(std::move(vencido)); });
    // The realtime client can ask for the token through its callback, but a token that changes
    // later has to be pushed to it.
    QObject::connect(auth_.get(), &ClienteAuth::tokenCambiado, realtime_.get(), &ClienteRealtime::ponerToken);
}

ServidorHttp::~ServidorHttp() {
    // Its token callback holds a plain pointer to the auth client, so it is destroyed first,
    // explicitly, rather than by relying on the order of the members.
    realtime_.reset();
}

// Session

QCoro::Task<std::optional<QString>> ServidorHttp::sesion() {
    std::optional<SesionAuth> guardada;
    try {
        guardada = co_await auth_->sesionVigente();
    } catch (...) {
        // No usable stored session (unreadable, or its refresh refused): the person signs in again.
        co_return std::nullopt;
    }
    // No stored session is an ordinary outcome, and no user request is made for it.
    if (!guardada)
        co_return std::nullopt;
    // Offline, the person of the stored session; a refused token or a deleted account signs out here.
    bool sinRed = false;
    // The stored session is checked against the service by asking for its user. C++ forbids
    // co_await inside a handler, so the handler only records whether the network was at fault, and
    // the sign-out happens after the block.
    try {
        const QJsonObject u = co_await auth_->usuario();
        co_return u.value(QLatin1String("id")).toString().toLower();
    } catch (const ErrorServidor& e) {
        sinRed = e.esDeRed();
    } catch (...) {
        // A user reply of the wrong form is a refused session like any other: signed out below.
    }
    if (sinRed)
        co_return idGuardado();
    // Scope "local" ends this session only; cerrarSesion() uses "global" to end those of the other
    // devices too.
    co_await auth_->cerrarSesion(QStringLiteral("local"));
    co_return std::nullopt;
}

// The fallback of sesion() when the network fails: it reads the session in memory and asks nothing
// of the service.
std::optional<QString> ServidorHttp::idGuardado() const {
    const auto& s = auth_->actual();
    if (!s)
        return std::nullopt;
    return s->usuarioId();
}

bool ServidorHttp::sesionSinLlavero() const {
    return auth_->sinLlavero();
}

std::optional<QString> ServidorHttp::correo() const {
    const auto& s = auth_->actual();
    if (!s)
        return std::nullopt;
    // A user without an "email" field reads as an empty string, which is reported as no address.
    const QString c = s->usuario.value(QLatin1String("email")).toString();
    return c.isEmpty() ? std::nullopt : std::optional<QString>(c);
}

void ServidorHttp::cerrarLlamadas() {
    http_->cerrar();
}

QCoro::Task<> ServidorHttp::cerrarSesion() {
    try {
        co_await auth_->cerrarSesion(QStringLiteral("global"));
    } catch (...) {
        // The local session is gone whatever the service answered; signing out never fails for the person.
    }
}

// Sign-in, sign-up, codes and passwords

QCoro::Task<QString> ServidorHttp::iniciarSesion(QString correo, QString contrasena) {
    try {
        co_return idDe(co_await auth_->conContrasena(correo, contrasena));
    } catch (const std::exception& e) {
        // Lower-cased so that the phrase searches below do not depend on the service's capitals.
        const QString texto = QString::fromUtf8(e.what()).toLower();
        const auto* es = dynamic_cast<const ErrorServidor*>(&e);
        // An unconfirmed account is recognised by its code or, when that is missing, by the
        // wording in the description or in the server's own message. It must be told apart from
        // other failures because FaltaCodigo is what signals that a code is needed.
        if (codigoDe(e) == QLatin1String("email_not_confirmed") ||
            texto.contains(QLatin1String("not confirmed")) ||
            (es && es->mensajeServidor().toLower().contains(QLatin1String("not confirmed"))))
            throw FaltaCodigo();
        throw ErrorSocial(traducir(e));
    }
}

QCoro::Task<QString> ServidorHttp::registrarse(QString nombre, QString correo, QString contrasena) {
    QJsonObject respuesta;
    try {
        respuesta = co_await auth_->registrarse(correo, contrasena, metadatosNombre(nombre));
    } catch (const std::exception& e) {
        throw ErrorSocial(traducir(e));
    }
    // The reply has two shapes: with an access token it is a session with the person under "user",
    // and without one it is the user object itself.
    const bool conSesion = respuesta.value(QLatin1String("access_token")).isString();
    const QJsonObject usuario = conSesion ? respuesta.value(QLatin1String("user")).toObject() : respuesta;
    const QJsonValue identidades = usuario.value(QLatin1String("identities"));
    // The service answers a sign-up for an existing address with a user whose identities are an
    // empty array, not with an error. This is tested before the missing session, or the person
    // would be asked for a code. A reply without the array passes.
    if (identidades.isArray() && identidades.toArray().isEmpty())
        throw ErrorSocial(QStringLiteral("Ya hay una cuenta con este correo. Inicia sesión."));
    if (!conSesion)
        throw FaltaCodigo();
    co_return usuario.value(QLatin1String("id")).toString().toLower();
}

QCoro::Task<QString> ServidorHttp::confirmar(QString correo, QString codigo) {
    try {
        co_return idDe(co_await auth_->verificar(QStringLiteral("signup"), correo, codigo));
    } catch (...) {
        throw ErrorSocial(codigoIncorrecto);
    }
}

QCoro::Task<> ServidorHttp::reenviarCodigo(QString correo) {
    try {
        co_await auth_->reenviar(QStringLiteral("signup"), correo);
    } catch (const std::exception& e) {
        throw ErrorSocial(traducir(e));
    }
}

QCoro::Task<> ServidorHttp::recuperarContrasena(QString correo) {
    try {
        co_await auth_->recuperar(correo);
    } catch (const std::exception& e) {
        throw ErrorSocial(traducir(e));
    }
}

QCoro::Task<QString> ServidorHttp::restablecerContrasena(QString correo, QString codigo, QString nueva) {
    QString id;
    try {
        // Verifying the recovery code comes first and has its own handler, so that a wrong code is
        // not confused with a rejected password.
        id = idDe(co_await auth_->verificar(QStringLiteral("recovery"), correo, codigo));
    } catch (...) {
        throw ErrorSocial(codigoIncorrecto);
    }
    // Left outside the handler above so that the sentence cambiarContrasena chooses reaches the
    // person. If it throws, the id is not returned although the code was already verified.
    co_await cambiarContrasena(nueva);
    co_return id;
}

QCoro::Task<> ServidorHttp::cambiarContrasena(QString nueva) {
    try {
        co_await auth_->actualizarUsuario(soloContrasena(nueva));
    } catch (const std::exception& e) {
        // Null when the exception is not a backend error; the text then comes from what().
        const auto* es = dynamic_cast<const ErrorServidor*>(&e);
        const QString codigo = codigoDe(e);
        const QString texto = (es && es->tipo() == ErrorServidor::Tipo::Http ? es->mensajeServidor()
                                                                             : QString::fromUtf8(e.what()))
                                  .toLower();
        if (codigo == QLatin1String("same_password") ||
            texto.contains(QLatin1String("different from the old")) || texto.contains(QLatin1String("same")))
            throw ErrorSocial(QStringLiteral("La contraseña nueva debe ser distinta de la anterior."));
        // Both codes, and the older wordings, lead to one instruction, since signing in again is
        // the way to get a recent session.
        if (codigo == QLatin1String("reauthentication_needed") ||
            codigo == QLatin1String("reauthentication_not_valid") ||
            texto.contains(QLatin1String("reauthentication")) ||
            texto.contains(QLatin1String("recent login")))
            throw ErrorSocial(
                QStringLiteral("Por seguridad, cierra sesión, vuelve a entrar e inténtalo de nuevo."));
        throw ErrorSocial(traducir(e));
    }
}

// A password account is one with an "email" identity: with only "google" in the list the answer is
// false, and with "google" and "email" it is true.
bool ServidorHttp::tieneContrasena() const {
    return proveedoresDeLaCuenta().contains(QStringLiteral("email"));
}

QStringList ServidorHttp::proveedoresDeLaCuenta() const {
    QStringList r;
    const auto& s = auth_->actual();
    if (!s)
        return r;
    // Missing or malformed identities convert to an empty array, so the list is then empty.
    for (const QJsonValue& i : s->usuario.value(QLatin1String("identities")).toArray())
        r.append(i.toObject().value(QLatin1String("provider")).toString());
    return r;
}

// Apple and Google

QCoro::Task<QString> ServidorHttp::iniciarConApple(QString idToken, QString nonce,
                                                   std::optional<QString> nombre) {
    QString id;
    try {
        // The id is needed below to address the profile row, so the sign-in must finish before the
        // name is written.
        id = idDe(co_await auth_->conIdToken(QStringLiteral("apple"), idToken, nonce));
    } catch (const std::exception& e) {
        throw ErrorSocial(traducir(e));
    }
    // Only spaces and tabs at the ends are cut, and inner ones stay: "  Ana Ruiz\t" becomes "Ana
    // Ruiz". A name of blanks alone becomes empty and is not written, so it cannot replace the one
    // on the profile.
    QString limpio = nombre.value_or(QString());
    while (!limpio.isEmpty() && (limpio.front() == u' ' || limpio.front() == u'\t'))
        limpio.remove(0, 1);
    while (!limpio.isEmpty() && (limpio.back() == u' ' || limpio.back() == u'\t'))
        limpio.chop(1);
    if (!limpio.isEmpty()) {
        try {
            co_await rest_->escribir(PeticionesRest::actualizar(QStringLiteral("perfiles"), porId(id),
                                                                metadatosNombre(limpio), true),
                                     QStringLiteral("perfiles.nombre"));
        } catch (...) {
            // The sign-in stands; the name can be set on the profile later.
        }
    }
    co_return id;
}

// Runs a sign-in through the browser: build the provider's address, wait for the callback, then
// exchange the code it carries for a session. A callback without a code is a refusal, explained by
// mensajeDeVuelta.
QCoro::Task<QString> ServidorHttp::conProveedorWeb(QString proveedor, QString scopes,
                                                   QList<QPair<QString, QString>> parametros) {
    try {
        // The callback names its flow, so that only the answer to this sign-in is taken.
        const QString estado = ClienteAuth::nuevoVerificador().left(32);
        // The same value goes into the redirect address and to RetornoWeb::abrir, which is how the
        // answer is matched to this attempt.
        const QString redireccion = redireccionWeb + QStringLiteral("?estado=") + estado;
        const QUrl url = co_await auth_->urlProveedor(proveedor, redireccion, scopes, parametros);
        const QUrl vuelta = co_await RetornoWeb::abrir(url, QStringLiteral("varoviriraroz"), estado);
        const QUrlQuery q(vuelta);
        const QString codigo = q.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        if (codigo.isEmpty())
            throw ErrorSocial(mensajeDeVuelta(q));
        co_return idDe(co_await auth_->intercambiarCodigo(codigo));
    } catch (const Cancelado&) {
        // The specific handlers must stay before the one for std::exception, from which these
        // types derive. Otherwise a cancellation would be shown as an error, and a sentence
        // already written for the person would be translated again.
        throw;
    } catch (const RetornoWeb::Cancelada&) {
        // Closing the sign-in page has its own type in RetornoWeb; callers of Servidor know only
        // Cancelado.
        throw Cancelado();
    } catch (const ErrorSocial&) {
        throw;
    } catch (const std::exception& e) {
        throw ErrorSocial(traducir(e));
    }
}

QCoro::Task<QString> ServidorHttp::iniciarConAppleWeb() {
    co_return co_await conProveedorWeb(QStringLiteral("apple"), QStringLiteral("name email"),
                                       QList<QPair<QString, QString>>());
}

QCoro::Task<QString> ServidorHttp::iniciarConGoogle() {
    QList<QPair<QString, QString>> parametros;
    // Makes Google show its account chooser even when the browser already has a signed-in account.
    parametros.append({QStringLiteral("prompt"), QStringLiteral("select_account")});
    co_return co_await conProveedorWeb(QStringLiteral("google"), QString(), parametros);
}

// Invalid JSON or a missing "external" object gives an empty set, since each conversion falls back
// to an empty value.
QSet<QString> ServidorHttp::leerProveedores(const QByteArray& documento) {
    QSet<QString> r;
    const QJsonValue externos = QJsonDocument::fromJson(documento).object().value(QLatin1String("external"));
    if (!externos.isObject())
        return r;
    const QJsonObject o = externos.toObject();
    // One value that is not a boolean discards the whole answer: {"apple": true, "google": 1}
    // gives no providers, not just Apple.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!it->isBool())
            return {};
    for (const char* p : {"apple", "google"})
        if (o.value(QLatin1String(p)).toBool())
            r.insert(QString::fromLatin1(p));
    return r;
}

QCoro::Task<QSet<QString>> ServidorHttp::proveedoresDe(QUrl url, QString clave) {
    try {
        // A client of its own, without the token callbacks of `http_`, because the settings are
        // read with no session. It lives in the coroutine's frame, so it lasts until the reply is
        // in.
        ClienteHttp http(url, clave);
        Peticion p;
        p.ruta = QStringLiteral("/auth/v1/settings");
        p.espera = std::chrono::seconds(10);
        p.conSesion = false;
        p.aceptarErrores = true;
        const Respuesta r = co_await http.enviar(p);
        co_return leerProveedores(r.cuerpo);
    } catch (...) {
        co_return QSet<QString>();
    }
}

QCoro::Task<QSet<QString>> ServidorHttp::proveedores() {
    co_return co_await proveedoresDe(http_->base(), http_->clave());
}

// Account, devices, preferences and photos

QCoro::Task<> ServidorHttp::registrarDispositivo(QString token, QString plataforma, QString entorno) {
    // Nothing is caught here, so a failed registration reaches the caller, unlike
    // quitarDispositivo, which swallows it.
    QJsonObject args;
    args.insert(QStringLiteral("token"), token);
    args.insert(QStringLiteral("plataforma"), plataforma);
    args.insert(QStringLiteral("entorno"), entorno);
    co_await rest_->rpc(QStringLiteral("registrar_dispositivo"), args);
}

QCoro::Task<> ServidorHttp::quitarDispositivo(QString token) {
    try {
        co_await rest_->rpc(QStringLiteral("quitar_dispositivo"), unaClave("token", token));
    } catch (...) {
    }
}

QCoro::Task<std::optional<Servidor::Avisos>> ServidorHttp::avisos(QString perfil) {
    try {
        PeticionesRest::Lectura l;
        l.tabla = QStringLiteral("perfiles");
        l.columnas = QStringLiteral("avisos");
        // "eq." is the equality operator of the table service's filter syntax.
        l.donde(QStringLiteral("id"), QStringLiteral("eq.") + perfil);
        l.unica = true;
        const QJsonValue leido = co_await rest_->leer(l);
        const QJsonObject fila = leido.toObject();
        const QJsonValue v = fila.value(QLatin1String("avisos"));
        Avisos r;
        // No preferences stored yet is a valid answer, an empty map, and differs from none, which
        // means they could not be read.
        if (v.isNull() || v.isUndefined())
            co_return r;
        if (!v.isObject())
            co_return std::nullopt;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // A single value of another type makes the whole reading fail: {"a": true, "b": 1}
            // gives none. A partial map could later be saved over the full one.
            if (!it->isBool())
                co_return std::nullopt;
            r.insert(it.key(), it->toBool());
        }
        co_return r;
    } catch (...) {
        co_return std::nullopt;
    }
}

// The map is sent whole as the new value of one column, so the caller must pass every preference
// and not only the changed one.
QCoro::Task<> ServidorHttp::guardarAvisos(Avisos avisos, QString perfil) {
    QJsonObject mapa;
    for (auto it = avisos.cbegin(); it != avisos.cend(); ++it)
        mapa.insert(it.key(), it.value());
    co_await rest_->escribir(
        PeticionesRest::actualizar(QStringLiteral("perfiles"), porId(perfil), unaClave("avisos", mapa)),
        QStringLiteral("perfiles.avisos"));
}

// Dividing alone would round negative times towards zero, so they are rounded down by hand: 1999
// gives 1, and -1 gives -((1 + 999) / 1000) = -1.
QString ServidorHttp::rutaFoto(const QString& perfil, qint64 milisegundos) {
    // Whole seconds, the fraction dropped (also before 1970).
    const qint64 segundos = milisegundos >= 0 ? milisegundos / 1000 : -((-milisegundos + 999) / 1000);
    return perfil + QStringLiteral("/foto-") + QString::number(segundos) + QStringLiteral(".jpg");
}

// Uploads the image first and then points the profile at it. If the upload throws, the profile
// keeps its previous photo; if the profile write throws, the uploaded file stays in storage.
QCoro::Task<QString> ServidorHttp::subirFoto(QByteArray jpeg, QString perfil) {
    const QString ruta = rutaFoto(perfil, QDateTime::currentMSecsSinceEpoch());
    Peticion p;
    p.metodo = "POST";
    p.ruta = QStringLiteral("/storage/v1/object/fotos/") + ruta;
    p.cuerpo = jpeg;
    p.cabecera("Content-Type", "image/jpeg");
    // Copies may be cached for an hour. A new photo still shows at once because the seconds in its
    // name give it a different address.
    p.cabecera("cache-control", "max-age=3600");
    // Two uploads within the same second share a name; this lets the later one replace the earlier
    // instead of being refused.
    p.cabecera("x-upsert", "true");
    co_await http_->enviar(p);
    const QString url =
        http_->url(QStringLiteral("/storage/v1/object/public/fotos/") + ruta).toString(QUrl::FullyEncoded);
    co_await rest_->escribir(
        PeticionesRest::actualizar(QStringLiteral("perfiles"), porId(perfil), unaClave("foto", url)),
        QStringLiteral("perfiles.foto"));
    co_return url;
}

// Writes an explicit null, since leaving the key out would leave the column as it was. Only the
// profile's reference is cleared; the stored image is not touched here.
QCoro::Task<> ServidorHttp::quitarFoto(QString perfil) {
    co_await rest_->escribir(PeticionesRest::actualizar(QStringLiteral("perfiles"), porId(perfil),
                                                        unaClave("foto", QJsonValue(QJsonValue::Null))),
                             QStringLiteral("perfiles.foto"));
}
