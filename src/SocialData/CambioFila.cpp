/*
 * Turns a realtime change event into a CambioFila. The type and the error field are checked first;
 * a deletion then yields only an id, while an insertion or update decodes the whole row as the
 * type registered for its table. `legible` starts false and turns true only at the end of a
 * successful path, so each early return asks for a full load.
 */
#include "CambioFila.h"

namespace {

QString idDe(const CambioFila::Fila& fila) {
    return std::visit(
        [](const auto& f) -> QString {
            // No row gives an empty id, which leer takes as unreadable.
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
    // Null and absent both mean no errors; any other value makes the event unreadable.
    if (!errores.isNull() && !errores.isUndefined())
        return c;
    if (c.tipo == Tipo::baja) {
        // The old record of a deletion carries the primary key only.
        const QJsonValue id = datos.value(QLatin1String("old_record")).toObject().value(QLatin1String("id"));
        // The empty callback is there only for the result: whether the table is one whose rows are
        // kept alone.
        if (id.isString() && TablasSolas::conNombre(c.tabla, []<typename F>() {})) {
            c.id = id.toString().toLower();
            c.legible = true;
        }
        return c;
    }
    try {
        const QJsonValue registro = datos.value(QLatin1String("record"));
        TablasSolas::conNombre(
            c.tabla, [&]<typename F>() { c.fila = leerFila<F>(registro, QStringLiteral("record")); });
        c.id = idDe(c.fila);
        c.legible = !c.id.isEmpty();
    } catch (const std::exception&) {
        // The row may already be set when something throws; clearing it keeps an unreadable event
        // from carrying one.
        c.fila = std::monostate();
        c.legible = false;
    }
    return c;
}
