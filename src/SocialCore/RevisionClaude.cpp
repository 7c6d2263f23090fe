/*
 * Reads and writes the review of a card as JSON, and hashes it. The review holds a proposal with
 * its own pair of conversions, which the outer ones call, so the nested object is decoded as
 * strictly as the rest. What aJson writes, desdeJson can read back.
 */
#include "SocialCore/RevisionClaude.h"

#include "SocialCore/Hashador.h"
#include "SocialCore/LectorJson.h"

#include <QJsonArray>

QJsonObject RevisionClaude::Propuesta::aJson() const {
    return {
        {QStringLiteral("titulo"), titulo},
        {QStringLiteral("formato"), formato},
        {QStringLiteral("pilar"), pilar},
        {QStringLiteral("pedido"), pedido},
        {QStringLiteral("primeras_lineas"), QJsonArray::fromStringList(primeras_lineas)},
        {QStringLiteral("laminas"), QJsonArray::fromStringList(laminas)},
        {QStringLiteral("texto"), texto},
    };
}

RevisionClaude::Propuesta RevisionClaude::Propuesta::desdeJson(const QJsonValue& valor, const QString& ruta) {
    const LectorJson o(valor, ruta);
    // The format stays a plain text, so an unknown format name does not fail here; code that
    // applies the proposal has to deal with it.
    return {
        .titulo = o.texto(u"titulo"),
        .formato = o.texto(u"formato"),
        .pilar = o.texto(u"pilar"),
        .pedido = o.texto(u"pedido"),
        .primeras_lineas = o.textos(u"primeras_lineas"),
        .laminas = o.textos(u"laminas"),
        .texto = o.texto(u"texto"),
    };
}

QJsonObject RevisionClaude::aJson() const {
    QJsonObject o{
        {QStringLiteral("veredicto"), veredicto},
        {QStringLiteral("resumen"), resumen},
        {QStringLiteral("aciertos"), QJsonArray::fromStringList(aciertos)},
        {QStringLiteral("ajustes"), QJsonArray::fromStringList(ajustes)},
        {QStringLiteral("propuesta"), propuesta.aJson()},
    };
    // Without a date the key is left out, not written as null, so an undated review keeps no trace
    // of it in the row.
    if (fecha)
        o.insert(QStringLiteral("fecha"), *fecha);
    return o;
}

RevisionClaude RevisionClaude::desdeJson(const QJsonValue& valor, const QString& ruta) {
    const LectorJson o(valor, ruta);
    // The proposal is fetched as a required value and decoded with its own path, so that an error
    // inside it is located there and not at the review as a whole.
    return {
        .veredicto = o.texto(u"veredicto"),
        .resumen = o.texto(u"resumen"),
        .aciertos = o.textos(u"aciertos"),
        .ajustes = o.textos(u"ajustes"),
        .propuesta = Propuesta::desdeJson(o.requerido(u"propuesta"), o.ruta(u"propuesta")),
        .fecha = o.textoOpcional(u"fecha"),
    };
}

size_t qHash(const RevisionClaude::Propuesta& p, size_t semilla) noexcept {
    return (Hashador(semilla) << p.titulo << p.formato << p.pilar << p.pedido << p.primeras_lineas
                              << p.laminas << p.texto)
        .valor();
}

size_t qHash(const RevisionClaude& r, size_t semilla) noexcept {
    // The date counts as content: two reviews with the same texts but different `fecha` are
    // unequal, and it goes into the hash as well.
    return (Hashador(semilla) << r.veredicto << r.resumen << r.aciertos << r.ajustes << r.propuesta
                              << r.fecha)
        .valor();
}
