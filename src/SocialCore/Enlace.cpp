/*
 * Reads and writes a link's title and address; the id is not written, and each reading makes a new
 * one.
 */
#include "SocialCore/Enlace.h"

#include "SocialCore/Hashador.h"
#include "SocialCore/LectorCrudo.h"
#include "SocialCore/LectorJson.h"

QJsonObject Enlace::aJson() const {
    return {{QStringLiteral("titulo"), titulo}, {QStringLiteral("url"), url}};
}

Enlace Enlace::desdeJson(const QJsonValue& valor, const QString& ruta) {
    // The reader checks that the value is an object; the texts then go through Qt's lenient
    // toString().
    const LectorJson o(valor, ruta);
    return Enlace(o.objeto().value(QLatin1String("titulo")).toString(),
                  o.objeto().value(QLatin1String("url")).toString());
}

Enlace Enlace::desde(const JsonCrudo::Valor& objeto) {
    // The bindings follow the order of the names listed.
    const auto [titulo, url] = JsonCrudo::miembros<2>(objeto, {"titulo", "url"});
    return Enlace(JsonCrudo::textoOVacio(titulo), JsonCrudo::textoOVacio(url));
}

size_t qHash(const Enlace& e, size_t semilla) noexcept {
    return (Hashador(semilla) << e.id << e.titulo << e.url).valor();
}
