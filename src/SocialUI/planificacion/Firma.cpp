#include "Firma.h"

#include "SocialUI/store/Store.h"

namespace {
// The instant as the value stores it. Hashing a QDateTime converts it to UTC, which for local times asks
// the C library for the time zone (a stat of /etc/localtime) on every call: too slow for every card on
// every keystroke. Two spellings of one instant only cost a needless refresh.
size_t hashInstante(const QDateTime& t, size_t semilla) {
    return qHashMulti(semilla, t.date().toJulianDay(), t.time().msecsSinceStartOfDay(), int(t.timeSpec()));
}
} // namespace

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
        h = qHashMulti(h, p.id, int(p.estado), p.orden.value_or(-1e300), p.orden.has_value(),
                       p.fechaSalida.has_value());
        if (p.fechaSalida)
            h = hashInstante(*p.fechaSalida, h);
        h = hashInstante(p.creada, h);
    }
    for (const Comentario& c : datos.comentarios)
        h = qHashMulti(h, c.id, c.publicacionID, int(c.tipo), c.resuelto);
    for (const Gente& g : datos.gente)
        h = qHashMulti(h, g.id, g.nombre, g.foto.value_or(QString()));
    f.valor = h;
    return f;
}
