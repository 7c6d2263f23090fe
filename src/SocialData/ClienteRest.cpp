/*
 * Builds the requests of the table service and sends them through ClienteHttp. The functions in
 * PeticionesRest only fill in a Peticion, while the ClienteRest methods send it and check or
 * decode the reply. Writes sent with escribir or escribirYLeer pass through enviarEscritura, which
 * stamps them with an ordered mark; reads and rpc go without one. For changes of a row, the caller
 * runs sumarSinRespuesta before sending and anotarEnvio once the outcome is known, both working on
 * sinRespuesta_.
 */
#include "ClienteRest.h"

#include "Cancelado.h"
#include "ErrorServidor.h"

namespace PeticionesRest {

namespace {

Peticion base(const QByteArray& metodo, const QString& tabla) {
    Peticion p;
    p.metodo = metodo;
    p.ruta = QStringLiteral("/rest/v1/") + tabla;
    return p;
}

// Adds one equality per pair, so ("id", "7") becomes id=eq.7, and a row must meet them together.
// An empty list adds no filter, which leaves the statement unlimited, so callers must pass at
// least one pair.
void igualdades(Peticion& p, const QList<QPair<QString, QString>>& igualA) {
    for (const auto& [columna, valor] : igualA)
        p.consulta.addQueryItem(columna, QStringLiteral("eq.") + valor);
}

} // namespace

Peticion leer(const Lectura& l) {
    Peticion p = base("GET", l.tabla);
    p.consulta.addQueryItem(QStringLiteral("select"), l.columnas);
    for (const auto& [columna, condicion] : l.filtros)
        p.consulta.addQueryItem(columna, condicion);
    if (!l.orden.isEmpty())
        p.consulta.addQueryItem(QStringLiteral("order"), l.orden);
    if (l.limite > 0)
        p.consulta.addQueryItem(QStringLiteral("limit"), QString::number(l.limite));
    // With the object type PostgREST answers a bare object and fails unless exactly one row
    // matches; otherwise the reply is an array, even for one row.
    p.cabecera("Accept", l.unica ? "application/vnd.pgrst.object+json" : "application/json");
    return p;
}

Peticion insertar(const QString& tabla, const QJsonObject& fila) {
    Peticion p = base("POST", tabla);
    p.json(fila);
    p.cabecera("Prefer", "return=minimal");
    return p;
}

Peticion insertarUnaVez(const QString& tabla, const QJsonObject& fila) {
    Peticion p = base("POST", tabla);
    p.json(fila);
    p.cabecera("Prefer", "resolution=ignore-duplicates,return=minimal");
    return p;
}

Peticion combinar(const QString& tabla, const QJsonObject& fila) {
    Peticion p = base("POST", tabla);
    p.json(fila);
    p.cabecera("Prefer", "resolution=merge-duplicates,return=minimal");
    return p;
}

Peticion actualizar(const QString& tabla, const QList<QPair<QString, QString>>& igualA,
                    const QJsonObject& cambios, bool devolverFilas) {
    Peticion p = base("PATCH", tabla);
    igualdades(p, igualA);
    p.json(cambios);
    // A reply to be read with escribirYLeer needs the representation: the minimal form has no
    // body, and Respuesta::json throws on that.
    p.cabecera("Prefer", devolverFilas ? "return=representation" : "return=minimal");
    return p;
}

Peticion borrar(const QString& tabla, const QList<QPair<QString, QString>>& igualA) {
    Peticion p = base("DELETE", tabla);
    igualdades(p, igualA);
    p.cabecera("Prefer", "return=minimal");
    return p;
}

Peticion rpc(const QString& funcion, const QJsonObject& argumentos) {
    Peticion p = base("POST", QStringLiteral("rpc/") + funcion);
    p.json(argumentos);
    return p;
}

} // namespace PeticionesRest

QCoro::Task<QJsonValue> ClienteRest::leer(PeticionesRest::Lectura lectura, Cancelacion cancelacion) {
    const Respuesta r = co_await http_->enviar(PeticionesRest::leer(lectura), cancelacion);
    const QJsonValue v = r.json();
    // Callers can rely on the shape they asked for: an object for a single row, an array
    // otherwise. Anything else fails as a decoding error naming the table.
    if (lectura.unica ? !v.isObject() : !v.isArray())
        throw ErrorServidor::decodificacion(lectura.tabla);
    co_return v;
}

QCoro::Task<> ClienteRest::leerPorPartes(PeticionesRest::Lectura lectura, Cancelacion cancelacion,
                                         std::function<void(QIODevice&)> recibir) {
    Peticion p = PeticionesRest::leer(lectura);
    // With alRecibir set the Respuesta comes back with an empty body, so there is no JSON to check
    // here; judging the rows is up to `recibir`.
    p.alRecibir = std::move(recibir);
    co_await http_->enviar(std::move(p), cancelacion);
}

// The v5 UUID is derived from id_ and the name, so a `flujo` keeps the same id for this client's
// whole life. The counter is shared: an edit, an audit and an edit take 1, 2 and 3, and the edits
// still see rising numbers, 1 and 3.
QByteArray ClienteRest::siguienteMarca(const QString& flujo) {
    const QUuid id = flujo.isEmpty() ? id_ : QUuid::createUuidV5(id_, flujo);
    return id.toByteArray(QUuid::WithoutBraces) + '/' + QByteArray::number(++escrituras_);
}

QCoro::Task<Respuesta> ClienteRest::enviarEscritura(Peticion peticion, QString flujo) {
    // Marked before the first suspension: a QCoro task starts running when called, so the numbers
    // follow the order of the calls and not that of the replies.
    peticion.cabecera("X-Escritura", siguienteMarca(flujo));
    co_return co_await http_->enviar(std::move(peticion));
}

QCoro::Task<> ClienteRest::escribir(Peticion peticion, QString flujo) {
    co_await enviarEscritura(std::move(peticion), std::move(flujo));
}

QCoro::Task<QJsonValue> ClienteRest::escribirYLeer(Peticion peticion, QString flujo) {
    const Respuesta r = co_await enviarEscritura(std::move(peticion), std::move(flujo));
    co_return r.json();
}

void ClienteRest::sumarSinRespuesta(const QString& tabla, const QString& id, const QJsonObject& fila,
                                    QJsonObject& cambios) const {
    const auto it = sinRespuesta_.constFind(tabla + u'/' + id);
    if (it == sinRespuesta_.cend())
        return;
    // Example: a title confirmed as A was changed to B with no answer, then set back to A. The
    // difference is empty, yet the title goes out again as A. Columns that `fila` lacks are
    // skipped.
    for (const QString& columna : *it) {
        if (fila.contains(columna))
            cambios.insert(columna, fila.value(columna));
    }
}

// A null `error` means the change was answered. That clears the row's whole entry, so the change
// must have included what sumarSinRespuesta added.
void ClienteRest::anotarEnvio(const QString& tabla, const QString& id, const QJsonObject& cambios,
                              const std::exception_ptr& error) {
    const QString fila = tabla + u'/' + id;
    if (!error) {
        // Answered: the backend has it, and nothing older of this client can land over it.
        sinRespuesta_.remove(fila);
        return;
    }
    // Rethrowing is how the type held by an exception_ptr is found. Cancelado comes first so that
    // it counts as possibly landed without asking puedeHaberLlegado.
    try {
        std::rethrow_exception(error);
    } catch (const Cancelado&) {
        // Cut while on its way (a quit or a sign-out): it may land all the same.
    } catch (const std::exception& e) {
        // A failure that rules out arrival adds nothing, but columns owed from earlier changes
        // stay owed.
        if (!ErrorServidor::puedeHaberLlegado(e))
            return;
    } catch (...) {
        return;
    }
    // Columns pile up over successive unanswered changes: one of the title and then one of the
    // date leave both owed.
    QSet<QString>& columnas = sinRespuesta_[fila];
    for (auto c = cambios.begin(); c != cambios.end(); ++c)
        columnas.insert(c.key());
}

QCoro::Task<QJsonValue> ClienteRest::rpc(QString funcion, QJsonObject argumentos) {
    const Respuesta r = co_await http_->enviar(PeticionesRest::rpc(funcion, argumentos));
    co_return r.json();
}
