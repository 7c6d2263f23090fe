#pragma once

#include "ClienteHttp.h"

#include <QJsonArray>
#include <QJsonObject>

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
    QCoro::Task<> escribir(Peticion peticion);
    // A write whose reply carries the rows it touched, as a JSON array.
    QCoro::Task<QJsonValue> escribirYLeer(Peticion peticion);
    QCoro::Task<QJsonValue> rpc(QString funcion, QJsonObject argumentos);

private:
    // Where every write goes out, whichever form its answer takes.
    QCoro::Task<Respuesta> enviarEscritura(Peticion peticion);

    ClienteHttp* http_;
};
