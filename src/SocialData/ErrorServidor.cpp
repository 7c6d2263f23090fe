/*
 * Builds the backend client's failures and sorts them for code that must decide whether to send a
 * request again. The factories fix the kind and the sentence; sinRespuesta() and
 * puedeHaberLlegado() then judge a caught exception by its kind and, for an error reply, by its
 * status. The JSON readers parse the kept body on each call.
 */
#include "ErrorServidor.h"

#include <QJsonDocument>
#include <algorithm>

// descripcion_ is declared before utf8_, so utf8_ is made from the finished member and not from
// the moved-from parameter. what() points into utf8_, so its text lives only as long as the
// exception.
ErrorServidor::ErrorServidor(Tipo tipo, QString descripcion, int status, QByteArray cuerpo)
    : tipo_(tipo), descripcion_(std::move(descripcion)), status_(status), cuerpo_(std::move(cuerpo)),
      utf8_(descripcion_.toUtf8()) {}

ErrorServidor ErrorServidor::red(Tipo tipo, const QString& detalle) {
    switch (tipo) {
    case Tipo::SinConexion:
        return {tipo, QStringLiteral("Sin conexión a internet.")};
    case Tipo::NoConecta:
        return {tipo, QStringLiteral("No se pudo conectar con el servidor.")};
    case Tipo::TiempoAgotado:
        return {tipo, QStringLiteral("El servidor tardó demasiado en responder.")};
    // Http and Decodificacion land here too and become Red, so the result is a network failure
    // whatever kind is passed.
    default:
        return {Tipo::Red, detalle.isEmpty()
                               ? QStringLiteral("Falló la conexión con el servidor.")
                               : QStringLiteral("Falló la conexión con el servidor (%1).").arg(detalle)};
    }
}

ErrorServidor ErrorServidor::http(int status, const QByteArray& cuerpo, int reintentarEn) {
    // A first object without a sentence serves only to read the body. The description and its
    // UTF-8 copy are set together in the constructor, so the found text needs a second object.
    ErrorServidor e(Tipo::Http, {}, status, cuerpo);
    QString texto = e.mensajeServidor();
    if (texto.isEmpty())
        texto = QStringLiteral("El servidor respondió con el error %1.").arg(status);
    ErrorServidor r(Tipo::Http, texto, status, cuerpo);
    // A negative wait counts as none: -5 becomes 0, 30 stays 30.
    r.reintentarEn_ = std::max(0, reintentarEn);
    return r;
}

ErrorServidor ErrorServidor::decodificacion(const QString& detalle) {
    return {Tipo::Decodificacion,
            QStringLiteral("La respuesta del servidor no se pudo leer (%1).").arg(detalle)};
}

SesionTerminada::SesionTerminada()
    : ErrorServidor(Tipo::Http, QStringLiteral("Tu sesión terminó. Vuelve a iniciar sesión."), 401) {}

bool ErrorServidor::sinRespuesta(const std::exception& e) noexcept {
    // The pointer form of the cast gives null for a foreign exception instead of throwing, which a
    // noexcept function could not let out.
    const auto* error = dynamic_cast<const ErrorServidor*>(&e);
    if (!error)
        return false;
    if (error->esDeRed())
        return true;
    return error->tipo() == Tipo::Http &&
           (error->status() == 502 || error->status() == 503 || error->status() == 504);
}

bool ErrorServidor::puedeHaberLlegado(const std::exception& e) noexcept {
    const auto* error = dynamic_cast<const ErrorServidor*>(&e);
    if (!error || !sinRespuesta(e))
        return false;
    switch (error->tipo()) {
    case Tipo::SinConexion:
    case Tipo::NoConecta:
        return false;
    case Tipo::Http:
        // Of the three relay statuses only 504 counts as possibly delivered; 502 and 503 give
        // false.
        return error->status() == 504;
    default:
        return true;
    }
}

QJsonObject ErrorServidor::json() const {
    // A body that is not valid JSON gives a null document, whose object() is empty, so the readers
    // below find no key and return an empty text.
    return QJsonDocument::fromJson(cuerpo_).object();
}

QString ErrorServidor::mensajeServidor() const {
    const QJsonObject o = json();
    // The order decides when several keys are present: with both "error_description" and "error",
    // the first is returned. An empty or non-text value passes the turn to the next key.
    for (const char* clave : {"message", "msg", "error_description", "error"}) {
        const QJsonValue v = o.value(QLatin1String(clave));
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
    }
    return {};
}

QString ErrorServidor::codigo() const {
    if (tipo_ != Tipo::Http)
        return {};
    const QJsonObject o = json();
    for (const char* clave : {"error_code", "code"}) {
        const QJsonValue v = o.value(QLatin1String(clave));
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
    }
    return {};
}
