#pragma once

#include "ClienteHttp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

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
    // lock held it, and answers an older one as done (it was superseded). The number is taken when the
    // write is made, so it follows the order the caller makes writes in.
    QCoro::Task<> escribir(Peticion peticion);
    QCoro::Task<QJsonValue> rpc(QString funcion, QJsonObject argumentos);

private:
    // The header of the next write: "<id>/<number>".
    QByteArray siguienteMarca();

    ClienteHttp* http_;
    const QByteArray id_ = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    quint64 escrituras_ = 0;
};
