/*
 * Reads an audit's analysis from JSON, writes it back under the same five keys and hashes it.
 * LectorJson checks the outer object, and each guide change is read and written by CambioGuia
 * itself.
 */
#include "SocialCore/ResultadoAuditoria.h"

#include "SocialCore/Hashador.h"
#include "SocialCore/LectorJson.h"

#include <QJsonArray>

QJsonObject ResultadoAuditoria::aJson() const {
    QJsonArray cambios;
    // List order is kept. With no changes the array is empty but its key is still written, which
    // the strict reader needs.
    for (const CambioGuia& c : cambios_guia)
        cambios.append(c.aJson());
    return {
        {QStringLiteral("resumen"), resumen},
        {QStringLiteral("funciono"), QJsonArray::fromStringList(funciono)},
        {QStringLiteral("no_funciono"), QJsonArray::fromStringList(no_funciono)},
        {QStringLiteral("recomendaciones"), QJsonArray::fromStringList(recomendaciones)},
        {QStringLiteral("cambios_guia"), cambios},
    };
}

ResultadoAuditoria ResultadoAuditoria::desdeJson(const QJsonValue& valor, const QString& ruta) {
    const LectorJson o(valor, ruta);
    // An exception from one of these reads leaves the function at once, so no half-filled result
    // is returned.
    return {
        .resumen = o.texto(u"resumen"),
        .funciono = o.textos(u"funciono"),
        .no_funciono = o.textos(u"no_funciono"),
        .recomendaciones = o.textos(u"recomendaciones"),
        .cambios_guia = o.lista(u"cambios_guia", &CambioGuia::desdeJson),
    };
}

size_t qHash(const ResultadoAuditoria& r, size_t semilla) noexcept {
    return (Hashador(semilla) << r.resumen << r.funciono << r.no_funciono << r.recomendaciones
                              << r.cambios_guia)
        .valor();
}
