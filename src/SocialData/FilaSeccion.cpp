/*
 * Converts a guide section between its JSON row and the SeccionGuia model. Reading goes through
 * desdeJson and then modelo, which lower-cases the ids and parses the edit date, while cuerpo goes
 * straight from the model to the JSON of a save.
 */
#include "FilaSeccion.h"

#include "Columnas.h"
#include "SocialCore/Fecha.h"
#include "SocialCore/LectorJson.h"

FilaSeccion FilaSeccion::desdeJson(const QJsonValue& valor, const QString& ruta) {
    const LectorJson l(valor, ruta);
    FilaSeccion f;
    f.id = l.texto(u"id");
    f.proyecto_id = l.texto(u"proyecto_id");
    f.titulo = l.texto(u"titulo");
    f.contenido = l.texto(u"contenido");
    f.orden = l.numero(u"orden");
    f.actualizada = l.textoOpcional(u"actualizada");
    f.editada_por = l.textoOpcional(u"editada_por");
    return f;
}

SeccionGuia FilaSeccion::modelo() const {
    // Lower-casing gives each id one spelling, so "AB1" and "ab1" end up equal as plain strings.
    return SeccionGuia{.id = id.toLower(),
                       .proyectoID = proyecto_id.toLower(),
                       .titulo = titulo,
                       .contenido = contenido,
                       .orden = orden,
                       .actualizada = Fecha::leer(actualizada),
                       .editadaPor = Columnas::enMinusculas(editada_por)};
}

QJsonObject FilaSeccion::cuerpo(const SeccionGuia& s) {
    return {{QStringLiteral("id"), s.id},
            {QStringLiteral("proyecto_id"), s.proyectoID},
            {QStringLiteral("titulo"), s.titulo},
            {QStringLiteral("contenido"), s.contenido},
            {QStringLiteral("orden"), s.orden}};
}
