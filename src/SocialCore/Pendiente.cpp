/*
 * Converts a to-do to and from JSON and hashes it. Both readers build through the two-argument
 * constructor, so each decoded to-do gets a new in-memory id.
 */
#include "SocialCore/Pendiente.h"

#include "SocialCore/Hashador.h"
#include "SocialCore/LectorCrudo.h"
#include "SocialCore/LectorJson.h"

QJsonObject Pendiente::aJson() const {
    // The id is not written, so reading this object back assigns another one.
    return {{QStringLiteral("texto"), texto}, {QStringLiteral("hecho"), hecho}};
}

Pendiente Pendiente::desdeJson(const QJsonValue& valor, const QString& ruta) {
    const LectorJson o(valor, ruta);
    return Pendiente(o.objeto().value(QLatin1String("texto")).toString(),
                     o.objeto().value(QLatin1String("hecho")).toBool(false));
}

Pendiente Pendiente::desde(const JsonCrudo::Valor& objeto) {
    const auto [texto, hecho] = JsonCrudo::miembros<2>(objeto, {"texto", "hecho"});
    // Only a literal true marks it done.
    return Pendiente(JsonCrudo::textoOVacio(texto), hecho.tipo == JsonCrudo::Tipo::verdadero);
}

size_t qHash(const Pendiente& p, size_t semilla) noexcept {
    return (Hashador(semilla) << p.id << p.texto << p.hecho).valor();
}
