/*
 * Reads a comment's row from a JSON value or from raw bytes and turns it into the model, and
 * builds the body for writing one. The three public readers end in the same template, so a column
 * added there is read from either source. The row already holds a typed kind and time, which
 * leaves modelo() only the ids and a missing creation time to settle.
 */
#include "FilaComentario.h"

#include "Columnas.h"
#include "SocialCore/Enumeracion.h"
#include "SocialCore/Fecha.h"
#include "SocialCore/LectorJson.h"

namespace {

// Both readers have the same calls, checks and messages.
template <typename L> FilaComentario leer(const L& l) {
    FilaComentario f;
    f.id = l.texto(u"id");
    f.publicacion_id = l.texto(u"publicacion_id");
    f.autor_id = l.textoOpcional(u"autor_id");
    f.texto = l.texto(u"texto");
    // The word template is required because the type of l depends on L; without it the < would
    // parse as a comparison.
    f.tipo = l.template caso<Comentario::Tipo>(u"tipo").value_or(Comentario::Tipo::comentario);
    f.resuelto = l.booleano(u"resuelto");
    f.creado = l.fechaOpcional(u"creado");
    return f;
}

} // namespace

FilaComentario FilaComentario::desdeJson(const QJsonValue& valor, const QString& ruta) {
    return leer(LectorJson(valor, ruta));
}

FilaComentario FilaComentario::desde(const LectorJson& l) {
    return leer(l);
}

FilaComentario FilaComentario::desde(const LectorCrudo& l) {
    return leer(l);
}

Comentario FilaComentario::modelo() const {
    return Comentario{.id = Columnas::enMinusculas(id),
                      .publicacionID = Columnas::enMinusculas(publicacion_id),
                      .autorID = Columnas::enMinusculas(autor_id),
                      .texto = texto,
                      .tipo = tipo,
                      .resuelto = resuelto,
                      .creado = Columnas::desdeFechaOAhora(creado)};
}

QJsonObject FilaComentario::cuerpo(const Comentario& c) {
    QJsonObject o{{QStringLiteral("id"), c.id},
                  {QStringLiteral("publicacion_id"), c.publicacionID},
                  {QStringLiteral("texto"), c.texto},
                  {QStringLiteral("tipo"), valor(c.tipo)},
                  {QStringLiteral("resuelto"), c.resuelto}};
    // Without an author the key is left out rather than sent as null.
    if (c.autorID)
        o.insert(QStringLiteral("autor_id"), *c.autorID);
    return o;
}
