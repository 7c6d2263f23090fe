/*
 * Carries an audit between the backend's JSON row and the model. Reading takes two steps:
 * desdeJson() copies the columns, with days, state and creation time still as text, and modelo()
 * interprets those texts and puts the ids in lower case. cuerpo() goes the other way straight from
 * the model, with no row in between.
 */
#include "FilaAuditoria.h"

#include "Columnas.h"
#include "SocialCore/Fecha.h"
#include "SocialCore/LectorJson.h"

FilaAuditoria FilaAuditoria::desdeJson(const QJsonValue& valor, const QString& ruta) {
    const LectorJson l(valor, ruta);
    FilaAuditoria f;
    f.id = l.texto(u"id");
    f.proyecto_id = l.texto(u"proyecto_id");
    f.titulo = l.texto(u"titulo");
    f.desde = l.textoOpcional(u"desde");
    f.hasta = l.textoOpcional(u"hasta");
    f.datos = l.texto(u"datos");
    // The nested reader gets the path of its own key, so the position inside the row is not lost.
    if (const auto r = l.opcional(u"resultado"))
        f.resultado = ResultadoAuditoria::desdeJson(*r, l.ruta(u"resultado"));
    f.estado = l.texto(u"estado");
    f.error = l.textoOpcional(u"error");
    f.autor_id = l.textoOpcional(u"autor_id");
    f.creada = l.textoOpcional(u"creada");
    return f;
}

Auditoria FilaAuditoria::modelo() const {
    // A state text that matches no case becomes borrador here, while the row keeps the text as it
    // came.
    return Auditoria{.id = id.toLower(),
                     .proyectoID = proyecto_id.toLower(),
                     .titulo = titulo,
                     .desde = Fecha::leer(desde),
                     .hasta = Fecha::leer(hasta),
                     .datos = datos,
                     .resultado = resultado,
                     .estado = desdeValor<Auditoria::Estado>(estado).value_or(Auditoria::Estado::borrador),
                     .error = error,
                     .autorID = Columnas::enMinusculas(autor_id),
                     .creada = Columnas::desdeFechaOAhora(creada)};
}

QJsonObject FilaAuditoria::cuerpo(const Auditoria& a) {
    QJsonObject o{{QStringLiteral("id"), a.id},
                  {QStringLiteral("proyecto_id"), a.proyectoID},
                  {QStringLiteral("titulo"), a.titulo},
                  {QStringLiteral("datos"), a.datos}};
    // The key is added only when soloDia() yields a day; no null is sent in its place.
    if (const auto d = Fecha::soloDia(a.desde))
        o.insert(QStringLiteral("desde"), *d);
    if (const auto h = Fecha::soloDia(a.hasta))
        o.insert(QStringLiteral("hasta"), *h);
    return o;
}
