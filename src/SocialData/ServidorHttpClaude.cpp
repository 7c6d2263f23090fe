// The model function and the project's model key.
#include "ErrorSocial.h"
#include "FilaMensajeIdea.h"
#include "ServidorHttp.h"
#include "SocialCore/ErrorDecodificacion.h"
#include "SocialCore/LectorJson.h"
#include "SocialCore/RevisionClaude.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The model takes its time; every other request keeps the helper's shorter limit.
constexpr auto esperaModelo = std::chrono::minutes(5);

// Shown for ideas, reviews and audits when an error reply brings no text of its own.
const QString sinRespuesta = QStringLiteral("Claude no respondió. Intenta de nuevo.");

Peticion peticionSocial(const QJsonObject& cuerpo) {
    Peticion p;
    p.metodo = "POST";
    p.ruta = QStringLiteral("/functions/v1/social");
    p.json(cuerpo);
    p.espera = esperaModelo;
    // An error status must come back as a reply here: social() tests exito() itself and needs the
    // body for the error's text.
    p.aceptarErrores = true;
    return p;
}

// The body starts with the action and the row it acts on: accion("revisar", "publicacion", id)
// gives {"accion": "revisar", "publicacion": id}. Callers add further keys to the result.
QJsonObject accion(const char* nombre, const char* clave, const QString& valor) {
    QJsonObject o;
    o.insert(QStringLiteral("accion"), QLatin1String(nombre));
    o.insert(QLatin1String(clave), valor);
    return o;
}

// Runs a reader and returns what it returns, turning only a decoding fault into ErrorServidor; any
// other exception passes unchanged. The reader is a plain function, so the co_await must be done
// before this call.
template <typename F> auto decodificar(F leer) {
    try {
        return leer();
    } catch (const ErrorDecodificacion& e) {
        throw ErrorServidor::decodificacion(e.descripcion());
    }
}

Servidor::EstadoClaude estado(const QJsonValue& v, const QString& ruta) {
    const LectorJson l(v, ruta);
    return Servidor::EstadoClaude{.activo = l.booleano(u"activo"), .clave_fin = l.texto(u"clave_fin")};
}

} // namespace

QCoro::Task<QJsonValue> ServidorHttp::social(QJsonObject cuerpo, QString sinTexto) {
    const Respuesta r = co_await http_->enviar(peticionSocial(cuerpo));
    if (r.exito())
        co_return r.json();
    // A body that is not a JSON object gives an empty object here, so `error` is undefined and the
    // caller's `sinTexto` is thrown instead.
    const QJsonDocument doc = QJsonDocument::fromJson(r.cuerpo);
    const QJsonValue error = doc.object().value(QLatin1String("error"));
    if (doc.isObject() && error.isString())
        throw ErrorSocial(error.toString());
    throw ErrorSocial(sinTexto);
}

QCoro::Task<MensajeIdea> ServidorHttp::pedirIdeas(QString proyecto, QString texto, QString mensaje) {
    QJsonObject cuerpo = accion("ideas", "proyecto", proyecto);
    cuerpo.insert(QStringLiteral("texto"), texto);
    cuerpo.insert(QStringLiteral("id"), mensaje);
    const QJsonValue v = co_await social(cuerpo, sinRespuesta);
    // The reply is one message row, read through the same row type as the messages of the guide's
    // load.
    co_return decodificar([&] { return FilaMensajeIdea::desdeJson(v).modelo(); });
}

QCoro::Task<RevisionClaude> ServidorHttp::revisarConClaude(QString publicacion) {
    const QJsonValue v = co_await social(accion("revisar", "publicacion", publicacion), sinRespuesta);
    co_return decodificar([&] { return RevisionClaude::desdeJson(v); });
}

QCoro::Task<> ServidorHttp::auditarConClaude(QString auditoria) {
    const QJsonValue v = co_await social(accion("auditar", "auditoria", auditoria), sinRespuesta);
    // The value read is dropped, as the caller gets no result: the reading is there so that a
    // reply LectorJson rejects fails as a decoding error.
    decodificar([&] {
        LectorJson(v).textoOpcional(u"estado");
        return 0;
    });
}

QJsonObject ServidorHttp::cuerpoConfigurar(const QString& proyecto, const std::optional<QString>& clave,
                                           bool quitar, const std::optional<bool>& activo) {
    QJsonObject o = accion("configurar", "proyecto", proyecto);
    // Removal wins over a given key and is sent as an explicit null, while an absent "clave" means
    // neither was asked. With `quitar` false, no `clave` and `activo` true, the body holds only
    // "accion", "proyecto" and "activo": true.
    if (quitar)
        o.insert(QStringLiteral("clave"), QJsonValue(QJsonValue::Null));
    else if (clave)
        o.insert(QStringLiteral("clave"), *clave);
    if (activo)
        o.insert(QStringLiteral("activo"), *activo);
    return o;
}

QCoro::Task<Servidor::EstadoClaude> ServidorHttp::configurarClaude(QString proyecto,
                                                                   std::optional<QString> clave, bool quitar,
                                                                   std::optional<bool> activo) {
    const QJsonValue v = co_await social(cuerpoConfigurar(proyecto, clave, quitar, activo),
                                         QStringLiteral("No se pudo guardar."));
    co_return decodificar([&] { return estado(v, {}); });
}

QCoro::Task<std::optional<Servidor::EstadoClaude>> ServidorHttp::estadoClaude(QString proyecto) {
    try {
        QJsonObject args;
        args.insert(QStringLiteral("p"), proyecto);
        const QJsonValue v = co_await rest_->rpc(QStringLiteral("estado_claude"), args);
        // No row means no known state, which is an empty result and not an error.
        if (v.isNull() || (v.isArray() && v.toArray().isEmpty()))
            co_return std::nullopt;
        if (!v.isArray())
            co_return std::nullopt;
        const QJsonArray filas = v.toArray();
        std::optional<EstadoClaude> primero;
        // Every row is decoded though only the first is returned, so a fault in row 1 also
        // discards a good row 0: the exception ends in the catch below.
        for (qsizetype i = 0; i < filas.size(); ++i) {
            const EstadoClaude e = estado(filas.at(i), LectorJson::elemento(QString(), i));
            if (!primero)
                primero = e;
        }
        co_return primero;
    } catch (...) {
        // The key's state only informs the settings screen, which shows "no key" for an unknown state; using
        // the model reports its own failure.
        co_return std::nullopt;
    }
}
