#include "SocialCore/Lamina.h"

#include "SocialCore/Hashador.h"

QJsonObject Lamina::aJson() const {
    return {{QStringLiteral("texto"), texto}};
}

Lamina Lamina::desdeJson(const QJsonValue& valor, const QString&) {
    return Lamina(valor.toObject().value(QLatin1String("texto")).toString());
}

size_t qHash(const Lamina& l, size_t semilla) noexcept {
    return (Hashador(semilla) << l.id << l.texto).valor();
}
