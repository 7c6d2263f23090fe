#pragma once

#include "ClienteHttp.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <exception>

// The requests of the table service (/rest/v1), one per kind of statement.
namespace PeticionesRest {

struct Lectura {
    QString tabla;
    QString columnas = QStringLiteral("*");
    QList<QPair<QString, QString>> filtros; // column, PostgREST condition ("eq.x", "is.null")
    QString orden;                          // "creado.asc.nullslast"
    int limite = 0;                         // 0: no limit
    bool unica = false;                     // exactly one row, as an object

    Lectura& donde(const QString& columna, const QString& condicion) {
        filtros.append({columna, condicion});
        return *this;
    }
};

Peticion leer(const Lectura& l);
Peticion insertar(const QString& tabla, const QJsonObject& fila);
// Insert of a row whose id is made here: a write sent again after its answer was lost finds the row stored
// and leaves it as it is, instead of failing on the id.
Peticion insertarUnaVez(const QString& tabla, const QJsonObject& fila);
// Upsert on the primary key: columns the body leaves out keep their stored values.
Peticion combinar(const QString& tabla, const QJsonObject& fila);
// Filters name ids only, by equality.
Peticion actualizar(const QString& tabla, const QList<QPair<QString, QString>>& igualA,
                    const QJsonObject& cambios, bool devolverFilas = false);
Peticion borrar(const QString& tabla, const QList<QPair<QString, QString>>& igualA);
Peticion rpc(const QString& funcion, const QJsonObject& argumentos);

} // namespace PeticionesRest

class ClienteRest {
public:
    explicit ClienteRest(ClienteHttp* http) : http_(http) {}

    // The rows as a JSON array (an object for a single-row read).
    QCoro::Task<QJsonValue> leer(PeticionesRest::Lectura lectura, Cancelacion cancelacion = {});
    // Has `recibir` read the reply's body as it arrives, for reads whose rows are decoded elsewhere.
    QCoro::Task<> leerPorPartes(PeticionesRest::Lectura lectura, Cancelacion cancelacion,
                                std::function<void(QIODevice&)> recibir);
    // Every write carries this client's id and its number in the header X-Escritura: the backend applies
    // no write of a row after a newer one of the same client, however long the network, the gateway or a
    // lock held it, and answers an older one as done (it was superseded, since each write carries every
    // change since the version the backend confirmed). The number is taken when the write is made, so it
    // follows the order the caller makes writes in. A kind of write that may run beside another on the same
    // row, each in a chain of its own (an audit's result beside its edits), names its `flujo`: it is ordered
    // only among its own.
    QCoro::Task<> escribir(Peticion peticion, QString flujo = {});
    // A write whose reply carries the rows it touched, as a JSON array.
    QCoro::Task<QJsonValue> escribirYLeer(Peticion peticion, QString flujo = {});
    QCoro::Task<QJsonValue> rpc(QString funcion, QJsonObject argumentos);

    // A change of a row carries what changed since the version the backend confirmed. A change sent with no
    // answer may still land, later than anything sent after it; the row's next change therefore sends its
    // columns again, even where they are back at the confirmed value, so that the held one, should it land
    // first, is overwritten, and should it land after, is skipped as older. `sumarSinRespuesta` adds to
    // `cambios` the columns of `fila` still owed so; `anotarEnvio` records how a change of the row ended.
    void sumarSinRespuesta(const QString& tabla, const QString& id, const QJsonObject& fila,
                           QJsonObject& cambios) const;
    void anotarEnvio(const QString& tabla, const QString& id, const QJsonObject& cambios,
                     const std::exception_ptr& error);

private:
    // Where every write goes out, whichever form its answer takes, with its header: "<id>/<number>".
    QCoro::Task<Respuesta> enviarEscritura(Peticion peticion, QString flujo);
    QByteArray siguienteMarca(const QString& flujo);

    ClienteHttp* http_;
    const QUuid id_ = QUuid::createUuid();
    quint64 escrituras_ = 0;
    // Per "table/id", the columns of changes sent with no answer since the row's last answered change.
    QHash<QString, QSet<QString>> sinRespuesta_;
};
