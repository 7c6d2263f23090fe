/*
 * Converts a card between its table row and the model, in both directions. A read goes through the
 * shared template leer(), from a JSON value or from raw bytes, and then modelo(); a save goes
 * through the constructor from Publicacion and then aJson(). The two directions are not symmetric:
 * the review and the creation time are read but not sent. A new column has to be added to the row,
 * the constructor, leer(), aJson() and modelo().
 */
#include "FilaPub.h"

#include "Columnas.h"
#include "SocialCore/Fecha.h"
#include "SocialCore/LectorJson.h"

#include <QJsonArray>

namespace {

// Keeps the list's order, and an empty list gives an empty array, not null.
template <typename T> QJsonArray arreglo(const QList<T>& elementos) {
    QJsonArray a;
    for (const T& e : elementos)
        a.append(e.aJson());
    return a;
}

using Columnas::desdeFechaOAhora;
using Columnas::enMinusculas;
using Columnas::textoONulo;

} // namespace

// creada is not taken over and stays empty, so a row built here and turned back with modelo() does
// not carry the card's original time. The ids are copied with their case unchanged.
FilaPub::FilaPub(const Publicacion& p)
    : id(p.id), proyecto_id(p.proyectoID), titulo(p.titulo), estado(p.estado), formato(p.formato),
      redes(p.redes), fecha_salida(p.fechaSalida), responsable_id(p.responsableID), revisor_id(p.revisorID),
      entrega(p.entrega), pilar(p.pilar), pedido(p.pedido), texto(p.texto), primeras_lineas(p.primerasLineas),
      hashtags(p.hashtags), laminas(p.laminas), enlace_diseno(p.enlaceDiseno), enlaces(p.enlaces),
      archivos(p.archivos), pendientes(p.pendientes), enlace_publicado(p.enlacePublicado),
      revision_claude(p.revisionClaude), orden(p.orden), autor_id(p.autorID) {}

namespace {

// The slides, links and to-dos of a card: from the bytes of the row when it was read from them.
template <typename T> QList<T> subelementos(const LectorJson& l, QStringView clave) {
    // leer() reaches this overload or the next one by the type of its reader, settled at compile
    // time.
    return l.lista(clave, [](const QJsonValue& v, const QString& r) { return T::desdeJson(v, r); });
}

template <typename T> QList<T> subelementos(const LectorCrudo& l, QStringView clave) {
    // Two parsers are passed: the first builds the element directly from a raw object and gets no
    // path, the second takes a QJsonValue with its path. Both must accept the same fields, or a
    // card would read differently depending on the source.
    return l.listaDeObjetos(
        clave, [](const JsonCrudo::Valor& o) { return T::desde(o); },
        [](const QJsonValue& v, const QString& r) { return T::desdeJson(v, r); });
}

// Both readers have the same calls, checks and messages.
template <typename L> FilaPub leer(const L& l) {
    FilaPub f;
    f.id = l.texto(u"id");
    f.proyecto_id = l.texto(u"proyecto_id");
    f.titulo = l.texto(u"titulo");
    // estado and formato fall back to a fixed case when caso() yields none, so an unfamiliar text
    // does not make the whole card unreadable.
    f.estado = l.template caso<EstadoPub>(u"estado").value_or(EstadoPub::idea);
    f.formato = l.template caso<FormatoPub>(u"formato").value_or(FormatoPub::carrusel);
    f.redes = l.template casos<Red>(u"redes");
    f.fecha_salida = l.fechaOpcional(u"fecha_salida");
    f.responsable_id = l.textoOpcional(u"responsable_id");
    f.revisor_id = l.textoOpcional(u"revisor_id");
    f.entrega = l.fechaOpcional(u"entrega");
    f.pilar = l.texto(u"pilar");
    f.pedido = l.texto(u"pedido");
    f.texto = l.texto(u"texto");
    f.primeras_lineas = l.textos(u"primeras_lineas");
    f.hashtags = l.texto(u"hashtags");
    f.laminas = subelementos<Lamina>(l, u"laminas");
    f.enlace_diseno = l.texto(u"enlace_diseno");
    f.enlaces = subelementos<Enlace>(l, u"enlaces");
    f.archivos = subelementos<Enlace>(l, u"archivos");
    f.pendientes = subelementos<Pendiente>(l, u"pendientes");
    f.enlace_publicado = l.texto(u"enlace_publicado");
    // The review is parsed from a JSON value with either reader, and stays unset when the column
    // has no value.
    if (const auto r = l.opcional(u"revision_claude"))
        f.revision_claude = RevisionClaude::desdeJson(*r, l.ruta(u"revision_claude"));
    // Kept optional so that a card without a position differs from one at position 0.
    f.orden = l.numeroOpcional(u"orden");
    f.autor_id = l.textoOpcional(u"autor_id");
    f.creada = l.fechaOpcional(u"creada");
    return f;
}

} // namespace

FilaPub FilaPub::desdeJson(const QJsonValue& valor, const QString& ruta) {
    return leer(LectorJson(valor, ruta));
}

FilaPub FilaPub::desde(const LectorJson& l) {
    return leer(l);
}

FilaPub FilaPub::desde(const LectorCrudo& l) {
    return leer(l);
}

QJsonObject FilaPub::aJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("proyecto_id"), proyecto_id);
    o.insert(QStringLiteral("titulo"), titulo);
    o.insert(QStringLiteral("estado"), valor(estado));
    o.insert(QStringLiteral("formato"), valor(formato));
    // The networks go out as an array of their texts, in the list's order; a card without networks
    // sends an empty array.
    QJsonArray rs;
    for (Red r : redes)
        rs.append(valor(r));
    o.insert(QStringLiteral("redes"), rs);
    // The publishing date is sent through momento() and the delivery date below through soloDia(),
    // so the first keeps its time and the second is a day only. Swapping them would change what is
    // stored.
    o.insert(QStringLiteral("fecha_salida"), textoONulo(Fecha::momento(fecha_salida)));
    // An absent person is sent as null instead of being left out, so that removing the one
    // responsible reaches the backend as a change.
    o.insert(QStringLiteral("responsable_id"), textoONulo(responsable_id));
    o.insert(QStringLiteral("revisor_id"), textoONulo(revisor_id));
    o.insert(QStringLiteral("entrega"), textoONulo(Fecha::soloDia(entrega)));
    o.insert(QStringLiteral("pilar"), pilar);
    o.insert(QStringLiteral("pedido"), pedido);
    o.insert(QStringLiteral("texto"), texto);
    o.insert(QStringLiteral("primeras_lineas"), QJsonArray::fromStringList(primeras_lineas));
    o.insert(QStringLiteral("hashtags"), hashtags);
    o.insert(QStringLiteral("laminas"), arreglo(laminas));
    o.insert(QStringLiteral("enlace_diseno"), enlace_diseno);
    o.insert(QStringLiteral("enlaces"), arreglo(enlaces));
    o.insert(QStringLiteral("archivos"), arreglo(archivos));
    o.insert(QStringLiteral("pendientes"), arreglo(pendientes));
    o.insert(QStringLiteral("enlace_publicado"), enlace_publicado);
    // Tests whether there is a value, not the value itself: an orden of 0 is sent as 0, and only
    // an unset one as null. Both branches are QJsonValue because the conditional needs a common
    // type.
    o.insert(QStringLiteral("orden"), orden ? QJsonValue(*orden) : QJsonValue(QJsonValue::Null));
    // Unlike the columns above, a missing author leaves the key out, since a null would overwrite
    // the stored one.
    if (autor_id)
        o.insert(QStringLiteral("autor_id"), *autor_id);
    return o;
}

// The ids pass through enMinusculas() so that ids of cards, projects and people compare equal
// whatever case the row used; the other columns are copied as read, apart from the creation time.
Publicacion FilaPub::modelo() const {
    // Every field named: a defaulted `creada` would read the clock for each row.
    return Publicacion{.id = enMinusculas(id),
                       .proyectoID = enMinusculas(proyecto_id),
                       .titulo = titulo,
                       .estado = estado,
                       .formato = formato,
                       .redes = redes,
                       .fechaSalida = fecha_salida,
                       .responsableID = enMinusculas(responsable_id),
                       .revisorID = enMinusculas(revisor_id),
                       .entrega = entrega,
                       .pilar = pilar,
                       .pedido = pedido,
                       .texto = texto,
                       .primerasLineas = primeras_lineas,
                       .hashtags = hashtags,
                       .laminas = laminas,
                       .enlaceDiseno = enlace_diseno,
                       .enlaces = enlaces,
                       .archivos = archivos,
                       .pendientes = pendientes,
                       .enlacePublicado = enlace_publicado,
                       .revisionClaude = revision_claude,
                       .orden = orden,
                       .autorID = enMinusculas(autor_id),
                       .creada = desdeFechaOAhora(creada)};
}
