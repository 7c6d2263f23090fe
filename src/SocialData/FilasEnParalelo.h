#pragma once

#include "ClienteHttp.h"
#include "SocialCore/ErrorDecodificacion.h"
#include "SocialCore/LectorJson.h"
#include "TrozosJson.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <vector>

// Turns the body of a table read into records on the thread pool, a piece of rows per task, so that a large
// table neither holds the main thread nor waits for one core. `convertir(fila, ruta)` must be pure: it runs
// on the pool's threads. The rows keep their order, and the error is that of the first faulty row, with its
// path ("tabla[i].campo").
namespace FilasEnParalelo {

// Pieces this large keep every core busy on the large tables and leave a small table in one piece.
constexpr qsizetype tamanoDeTrozo = 256 * 1024;

template <typename T, typename F>
QList<T> convertirTrozo(const TrozosJson::Trozo& trozo, const QString& tabla, const F& convertir) {
    const QJsonValue leido = Respuesta{200, trozo.json}.json();
    if (!leido.isArray())
        throw ErrorServidor::decodificacion(tabla);
    const QJsonArray filas = leido.toArray();
    QList<T> r;
    r.reserve(filas.size());
    // Paths are only for errors: a row is read without one, and a faulty row is read again with its own.
    for (qsizetype i = 0; i < filas.size(); ++i) {
        try {
            r.append(convertir(filas.at(i), QString()));
        } catch (const ErrorDecodificacion&) {
            convertir(filas.at(i), LectorJson::elemento(tabla, trozo.primera + i));
            throw;
        }
    }
    return r;
}

template <typename T, typename F>
QCoro::Task<QList<T>> convertir(QByteArray cuerpo, QString tabla, F convertir) {
    struct Parte {
        QList<T> filas;
        std::exception_ptr fallo;
    };
    std::vector<QFuture<Parte>> partes;
    for (TrozosJson::Trozo& trozo : TrozosJson::partir(cuerpo, tamanoDeTrozo)) {
        partes.push_back(QtConcurrent::run([trozo = std::move(trozo), tabla, convertir] {
            Parte p;
            try {
                p.filas = convertirTrozo<T>(trozo, tabla, convertir);
            } catch (...) {
                p.fallo = std::current_exception();
            }
            return p;
        }));
    }
    cuerpo = QByteArray(); // the pieces hold copies
    QList<T> r;
    std::exception_ptr fallo;
    // Every piece is awaited, also after a fault, so that none outlives the read.
    for (QFuture<Parte>& parte : partes) {
        Parte p = co_await parte;
        if (p.fallo) {
            if (!fallo)
                fallo = p.fallo;
        } else if (!fallo) {
            if (r.isEmpty())
                r = std::move(p.filas);
            else
                r.append(std::move(p.filas));
        }
    }
    if (fallo)
        std::rethrow_exception(fallo);
    co_return r;
}

} // namespace FilasEnParalelo
