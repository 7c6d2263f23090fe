/*
 * Turns a project into its JSON row and back, works out when a card's material is due, and hashes
 * the project. Reading is strict for the id and the name, which go through LectorJson; the other
 * columns are tested for their type first, and a value of the wrong type is replaced by a default.
 */
#include "SocialCore/Proyecto.h"

#include "SocialCore/Fecha.h"
#include "SocialCore/Hashador.h"
#include "SocialCore/LectorJson.h"

#include <QJsonArray>

namespace {
// These two lists repeat the member initialisers in Proyecto.h. desdeJson sets each field itself,
// so those initialisers have no effect there and both places must change together.
const QList<Red> redesPorDefecto{Red::instagram, Red::facebook, Red::tiktok};
const QList<Red> redesDefaultPorDefecto{Red::instagram, Red::facebook};

// An array of strings gives the networks it names; anything else keeps the default.
QList<Red> redesToleradas(const QJsonValue& v, const QList<Red>& porDefecto) {
    // A missing key lands here too, since it reads as undefined. An empty array is a valid choice
    // and gives an empty list, not the default.
    if (!v.isArray())
        return porDefecto;
    const QJsonArray a = v.toArray();
    QStringList textos;
    for (const QJsonValue& e : a) {
        // One element that is no string discards the whole list, while a string that names no
        // network is only dropped later: ["instagram", 3] gives the default, ["instagram", "foo"]
        // gives just Instagram.
        if (!e.isString())
            return porDefecto;
        textos.append(e.toString());
    }
    return redesDesdeTextos(textos);
}

std::optional<QString> idTolerado(const QJsonValue& v) {
    // Absent, null and mistyped all become none; an empty string stays a present, empty id.
    if (!v.isString())
        return std::nullopt;
    return v.toString().toLower();
}

QJsonValue textoONulo(const std::optional<QString>& t) {
    // An explicit null keeps the key in the row; QJsonObject does not store undefined values.
    return t ? QJsonValue(*t) : QJsonValue(QJsonValue::Null);
}
} // namespace

std::optional<QDateTime> Proyecto::entrega(const std::optional<QDateTime>& salida) const {
    // The last test asks whether there is a rule, not whether it is nonzero: 0 days is a rule and
    // gives the release day itself.
    if (!salida || !salida->isValid() || !diasEntrega)
        return std::nullopt;
    const QDateTime local = salida->toLocalTime();
    QDateTime base = Fecha::enHoraLocal(local.date(), QTime(12, 0));
    // When noon cannot be formed on the release day, the release's own local time of day is used
    // instead.
    if (!base.isValid())
        base = local;
    // Any stored day count must be safe: one that leaves the calendar's range gives no date instead of
    // overflowing.
    qint64 dia = 0;
    // Counting in Julian days needs no care at month or year ends: a release on 2 March 2025 with
    // 3 days gives 27 February 2025. A negative count gives a day after the release.
    if (__builtin_sub_overflow(base.date().toJulianDay(), *diasEntrega, &dia))
        return std::nullopt;
    const QDate vencimiento = QDate::fromJulianDay(dia);
    if (!vencimiento.isValid())
        return std::nullopt;
    // The clock time is set anew on the due day instead of subtracting multiples of 24 hours, so a
    // daylight-saving change between the two dates does not move noon.
    const QDateTime r = Fecha::enHoraLocal(vencimiento, base.time());
    if (!r.isValid())
        return std::nullopt;
    return r;
}

QJsonObject Proyecto::aJson() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("nombre"), nombre},
        {QStringLiteral("simbolo"), simbolo},
        {QStringLiteral("color"), valor(color)},
        {QStringLiteral("orden"), orden},
        {QStringLiteral("archivado"), archivado},
        {QStringLiteral("redes"), QJsonArray::fromStringList(textosDeRedes(redes))},
        {QStringLiteral("redes_default"), QJsonArray::fromStringList(textosDeRedes(redesDefault))},
        {QStringLiteral("responsable_default"), textoONulo(responsableDefault)},
        {QStringLiteral("revisor_default"), textoONulo(revisorDefault)},
        {QStringLiteral("dias_entrega"),
         diasEntrega ? QJsonValue(*diasEntrega) : QJsonValue(QJsonValue::Null)},
    };
}

Proyecto Proyecto::desdeJson(const QJsonValue& valor, const QString& ruta) {
    const LectorJson o(valor, ruta);
    const QJsonObject& j = o.objeto();
    const QJsonValue simbolo = j.value(QLatin1String("simbolo"));
    const QJsonValue color = j.value(QLatin1String("color"));
    const QJsonValue orden = j.value(QLatin1String("orden"));
    const QJsonValue archivado = j.value(QLatin1String("archivado"));
    return {
        .id = o.texto(u"id").toLower(),
        .nombre = o.texto(u"nombre"),
        .simbolo = simbolo.isString() ? simbolo.toString() : QStringLiteral("megaphone.fill"),
        .color = color.isString() ? enumeracionDesdeJson<ColorProyecto>(color) : ColorProyecto::naranja,
        .orden = orden.isDouble() ? orden.toDouble() : 0.0,
        .archivado = archivado.isBool() && archivado.toBool(),
        .redes = redesToleradas(j.value(QLatin1String("redes")), redesPorDefecto),
        .redesDefault = redesToleradas(j.value(QLatin1String("redes_default")), redesDefaultPorDefecto),
        .responsableDefault = idTolerado(j.value(QLatin1String("responsable_default"))),
        .revisorDefault = idTolerado(j.value(QLatin1String("revisor_default"))),
        .diasEntrega = LectorJson::enteroDe(j.value(QLatin1String("dias_entrega"))),
    };
}

size_t qHash(const Proyecto& p, size_t semilla) noexcept {
    return (Hashador(semilla) << p.id << p.nombre << p.simbolo << p.color << p.orden << p.archivado << p.redes
                              << p.redesDefault << p.responsableDefault << p.revisorDefault << p.diasEntrega)
        .valor();
}
