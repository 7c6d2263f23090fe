/*
 * Computes one hash over the current project's cards and over all loaded comments and people, and
 * indexes those cards by id with pointers into the list, usable only while that list is unchanged.
 */
#include "Firma.h"

#include "SocialUI/store/Store.h"

Firma Firma::de(const Store& store) {
    Firma f;
    const QString proyecto = store.proyectoID().value_or(QString());
    size_t h = qHash(proyecto);
    const auto& datos = store.datos();
    f.porId.reserve(datos.publicaciones.size());
    for (const Publicacion& p : datos.publicaciones) {
        if (p.proyectoID != proyecto)
            continue;
        f.porId.insert(p.id, &p);
        // The has_value flag keeps a missing order apart from a stored -1e300.
        h = qHashMulti(h, p.id, int(p.estado), p.orden.value_or(-1e300), p.orden.has_value(),
                       p.fechaSalida.value_or(QDateTime()), p.creada);
    }
    for (const Comentario& c : datos.comentarios)
        h = qHashMulti(h, c.id, c.publicacionID, int(c.tipo), c.resuelto);
    for (const Gente& g : datos.gente)
        h = qHashMulti(h, g.id, g.nombre, g.foto.value_or(QString()));
    f.valor = h;
    return f;
}
