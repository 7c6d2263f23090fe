/*
 * Turns an idea into a JSON object and back under the same six keys, so a key changed in one
 * direction must change in the other. Reading goes through LectorJson, which gets `ruta` to place
 * its errors.
 */
#include "SocialCore/IdeaPropuesta.h"

#include "SocialCore/Hashador.h"
#include "SocialCore/LectorJson.h"

#include <QJsonArray>

QJsonObject IdeaPropuesta::aJson() const {
    return {
        {QStringLiteral("titulo"), titulo},
        {QStringLiteral("formato"), formato},
        {QStringLiteral("pilar"), pilar},
        {QStringLiteral("pedido"), pedido},
        {QStringLiteral("primeras_lineas"), QJsonArray::fromStringList(primeras_lineas)},
        {QStringLiteral("porque"), porque},
    };
}

IdeaPropuesta IdeaPropuesta::desdeJson(const QJsonValue& valor, const QString& ruta) {
    const LectorJson o(valor, ruta);
    // Designated initialisers must follow the declaration order of the fields, or this does not
    // compile.
    return {
        .titulo = o.texto(u"titulo"),
        .formato = o.texto(u"formato"),
        .pilar = o.texto(u"pilar"),
        .pedido = o.texto(u"pedido"),
        .primeras_lineas = o.textos(u"primeras_lineas"),
        .porque = o.texto(u"porque"),
    };
}

size_t qHash(const IdeaPropuesta& i, size_t semilla) noexcept {
    return (Hashador(semilla) << i.titulo << i.formato << i.pilar << i.pedido << i.primeras_lineas
                              << i.porque)
        .valor();
}
