/*
 * Writes a slide as its text alone and reads it back leniently. Each reading builds a Lamina with
 * a fresh id, so two readings of one text do not compare equal.
 */
#include "SocialCore/Lamina.h"

#include "SocialCore/Hashador.h"
#include "SocialCore/LectorCrudo.h"

QJsonObject Lamina::aJson() const {
    return {{QStringLiteral("texto"), texto}};
}

Lamina Lamina::desdeJson(const QJsonValue& valor, const QString&) {
    return Lamina(valor.toObject().value(QLatin1String("texto")).toString());
}

Lamina Lamina::desde(const JsonCrudo::Valor& objeto) {
    const auto [texto] = JsonCrudo::miembros<1>(objeto, {"texto"});
    return Lamina(JsonCrudo::textoOVacio(texto));
}

size_t qHash(const Lamina& l, size_t semilla) noexcept {
    return (Hashador(semilla) << l.id << l.texto).valor();
}
