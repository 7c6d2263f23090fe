#include "CambioFila.h"

#include "FilaAuditoria.h"
#include "FilaComentario.h"
#include "FilaMensajeIdea.h"
#include "FilaPub.h"
#include "FilaSeccion.h"
#include "SocialCore/LectorJson.h"

namespace {

bool filaSola(const QString& tabla) {
    static const QStringList tablas{
        QStringLiteral("publicaciones"), QStringLiteral("publicacion_comentarios"),
        QStringLiteral("guia_secciones"), QStringLiteral("auditorias"), QStringLiteral("ideas_mensajes")};
    return tablas.contains(tabla);
}

// The row of the table as a load turns it into a record; none for a table whose rows are not kept alone.
CambioFila::Fila filaDe(const QString& tabla, const QJsonValue& registro) {
    const QString ruta = QStringLiteral("record");
    if (tabla == QLatin1String("publicaciones"))
        return FilaPub::desde(LectorJson(registro, ruta)).modelo();
    if (tabla == QLatin1String("publicacion_comentarios"))
        return FilaComentario::desde(LectorJson(registro, ruta)).modelo();
    if (tabla == QLatin1String("guia_secciones"))
        return FilaSeccion::desdeJson(registro, ruta).modelo();
    if (tabla == QLatin1String("auditorias"))
        return FilaAuditoria::desdeJson(registro, ruta).modelo();
    if (tabla == QLatin1String("ideas_mensajes"))
        return FilaMensajeIdea::desde(LectorJson(registro, ruta)).modelo();
    return std::monostate();
}

QString idDe(const CambioFila::Fila& fila) {
    return std::visit(
        [](const auto& f) -> QString {
            if constexpr (std::is_same_v<std::decay_t<decltype(f)>, std::monostate>)
                return {};
            else
                return f.id;
        },
        fila);
}

} // namespace

CambioFila CambioFila::leer(const QJsonObject& datos) {
    CambioFila c;
    c.tabla = datos.value(QLatin1String("table")).toString();
    const QString tipo = datos.value(QLatin1String("type")).toString();
    if (tipo == QLatin1String("INSERT"))
        c.tipo = Tipo::alta;
    else if (tipo == QLatin1String("UPDATE"))
        c.tipo = Tipo::cambio;
    else if (tipo == QLatin1String("DELETE"))
        c.tipo = Tipo::baja;
    else
        return c;
    const QJsonValue errores = datos.value(QLatin1String("errors"));
    if (!errores.isNull() && !errores.isUndefined())
        return c;
    if (!filaSola(c.tabla))
        return c;
    try {
        if (c.tipo == Tipo::baja) {
            // The old record of a deletion carries the primary key only.
            const QJsonValue id =
                datos.value(QLatin1String("old_record")).toObject().value(QLatin1String("id"));
            if (!id.isString())
                return c;
            c.id = id.toString().toLower();
            c.legible = filaSola(c.tabla);
            return c;
        }
        c.fila = filaDe(c.tabla, datos.value(QLatin1String("record")));
        c.id = idDe(c.fila);
        c.legible = !c.id.isEmpty();
    } catch (const std::exception&) {
        c.fila = std::monostate();
        c.legible = false;
    }
    return c;
}
