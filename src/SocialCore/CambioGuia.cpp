/*
 * Converts a proposed guide change to and from JSON and hashes it over all its fields.
 */
#include "SocialCore/CambioGuia.h"

#include "SocialCore/Hashador.h"
#include "SocialCore/LectorJson.h"

QJsonObject CambioGuia::aJson() const {
    QJsonObject o{
        {QStringLiteral("titulo"), titulo},
        {QStringLiteral("contenido"), contenido},
        {QStringLiteral("motivo"), motivo},
    };
    if (seccion_id)
        o.insert(QStringLiteral("seccion_id"), *seccion_id);
    // A stored false is written and no value leaves the key out, so the two stay distinct in JSON.
    if (aplicado)
        o.insert(QStringLiteral("aplicado"), *aplicado);
    return o;
}

CambioGuia CambioGuia::desdeJson(const QJsonValue& valor, const QString& ruta) {
    const LectorJson o(valor, ruta);
    // Designated initialisers must follow the order in which the struct declares its members.
    return {
        .seccion_id = o.textoOpcional(u"seccion_id"),
        .titulo = o.texto(u"titulo"),
        .contenido = o.texto(u"contenido"),
        .motivo = o.texto(u"motivo"),
        .aplicado = o.booleanoOpcional(u"aplicado"),
    };
}

size_t qHash(const CambioGuia& c, size_t semilla) noexcept {
    return (Hashador(semilla) << c.seccion_id << c.titulo << c.contenido << c.motivo << c.aplicado).valor();
}
