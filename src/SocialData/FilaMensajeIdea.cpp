/*
 * Reads a message row with its proposed ideas, from a JSON value or from raw bytes, through one
 * shared template, and turns it into the model. It builds no body for a write.
 */
#include "FilaMensajeIdea.h"

#include "Columnas.h"
#include "SocialCore/Fecha.h"
#include "SocialCore/LectorJson.h"

namespace {

// Both readers have the same calls, checks and messages.
template <typename L> FilaMensajeIdea leer(const L& l) {
    FilaMensajeIdea f;
    f.id = l.texto(u"id");
    f.proyecto_id = l.texto(u"proyecto_id");
    f.autor_id = l.textoOpcional(u"autor_id");
    f.texto = l.texto(u"texto");
    // The ideas go through QJsonValue with either reader, so IdeaPropuesta needs one parser only.
    // Each element comes with its own path r, which is handed on to that parser.
    f.ideas = l.lista(u"ideas",
                      [](const QJsonValue& v, const QString& r) { return IdeaPropuesta::desdeJson(v, r); });
    f.creado = l.fechaOpcional(u"creado");
    return f;
}

} // namespace

FilaMensajeIdea FilaMensajeIdea::desdeJson(const QJsonValue& valor, const QString& ruta) {
    return leer(LectorJson(valor, ruta));
}

FilaMensajeIdea FilaMensajeIdea::desde(const LectorJson& l) {
    return leer(l);
}

FilaMensajeIdea FilaMensajeIdea::desde(const LectorCrudo& l) {
    return leer(l);
}

MensajeIdea FilaMensajeIdea::modelo() const {
    // The ideas are copied as they were read; only the ids and the creation time are adjusted.
    return MensajeIdea{.id = Columnas::enMinusculas(id),
                       .proyectoID = Columnas::enMinusculas(proyecto_id),
                       .autorID = Columnas::enMinusculas(autor_id),
                       .texto = texto,
                       .ideas = ideas,
                       .creado = Columnas::desdeFechaOAhora(creado)};
}
