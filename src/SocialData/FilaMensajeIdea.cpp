#include "FilaMensajeIdea.h"

#include "Columnas.h"
#include "SocialCore/Fecha.h"
#include "SocialCore/LectorJson.h"

FilaMensajeIdea FilaMensajeIdea::desdeJson(const QJsonValue& valor, const QString& ruta) {
    const LectorJson l(valor, ruta);
    FilaMensajeIdea f;
    f.id = l.texto(u"id");
    f.proyecto_id = l.texto(u"proyecto_id");
    f.autor_id = l.textoOpcional(u"autor_id");
    f.texto = l.texto(u"texto");
    f.ideas = l.lista(u"ideas",
                      [](const QJsonValue& v, const QString& r) { return IdeaPropuesta::desdeJson(v, r); });
    f.creado = l.textoOpcional(u"creado");
    return f;
}

MensajeIdea FilaMensajeIdea::modelo() const {
    return MensajeIdea{.id = id.toLower(),
                       .proyectoID = proyecto_id.toLower(),
                       .autorID = Columnas::enMinusculas(autor_id),
                       .texto = texto,
                       .ideas = ideas,
                       .creado = Columnas::desdeFechaOAhora(creado)};
}
