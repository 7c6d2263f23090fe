#pragma once

#include "ClienteHttp.h"
#include "SocialCore/ErrorDecodificacion.h"
#include "SocialCore/LectorCrudo.h"
#include "SocialCore/LectorJson.h"
#include "TrozosJson.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>
#include <exception>
#include <type_traits>

// Turns the body of a table read into records on the thread pool, a piece of rows per task, as the body
// arrives, so that a large table neither holds the main thread nor leaves its decoding until its last byte.
// The converter must be pure: it runs on the pool's threads. The rows keep their order, and the
// error is that of the first faulty row, with its path ("tabla[i].campo").
namespace FilasEnParalelo {

// Pieces this large keep every core busy on the large tables and leave a small table in one piece.
constexpr qsizetype tamanoDeTrozo = 256 * 1024;

// `convertir(fila, ruta)` over a QJsonValue, or `convertir(lector)` over a LectorJson or a LectorCrudo: the
// latter read the rows straight from the bytes when they are plain JSON.
template <typename F>
concept DesdeLector =
    std::is_invocable_v<const F&, const LectorCrudo&> && std::is_invocable_v<const F&, const LectorJson&>;

template <typename T, typename F>
QList<T> convertirTrozo(const TrozosJson::Trozo& trozo, const QString& tabla, const F& convertir) {
    QList<T> r;
    if constexpr (DesdeLector<F>) {
        thread_local FilasCrudas crudas;
        if (crudas.leer(trozo.json)) {
            r.reserve(crudas.size());
            for (qsizetype i = 0; i < crudas.size(); ++i) {
                try {
                    r.append(convertir(crudas.fila(i, QString())));
                } catch (const ErrorDecodificacion&) {
                    convertir(crudas.fila(i, LectorJson::elemento(tabla, trozo.primera + i)));
                    throw;
                }
            }
            return r;
        }
    }
    const QJsonValue leido = Respuesta{200, trozo.json}.json();
    if (!leido.isArray())
        throw ErrorServidor::decodificacion(tabla);
    const QJsonArray filas = leido.toArray();
    r.reserve(filas.size());
    // Paths are only for errors: a row is read without one, and a faulty row is read again with its own.
    for (qsizetype i = 0; i < filas.size(); ++i) {
        const auto una = [&](QString ruta) {
            if constexpr (DesdeLector<F>)
                return convertir(LectorJson(filas.at(i), std::move(ruta)));
            else
                return convertir(filas.at(i), std::move(ruta));
        };
        try {
            r.append(una(QString()));
        } catch (const ErrorDecodificacion&) {
            una(LectorJson::elemento(tabla, trozo.primera + i));
            throw;
        }
    }
    return r;
}

// One body, handed in as it arrives (`recibir`), then finished (`terminar`) or given up (`abandonar`). Each
// completed piece goes to the pool at once; the records of the pieces done are gathered as more bytes come.
template <typename T, typename F> class Decodificacion {
public:
    Decodificacion(QString tabla, F convertir)
        : tabla_(std::move(tabla)), convertir_(std::move(convertir)), trozos_(tamanoDeTrozo) {}
    Decodificacion(const Decodificacion&) = delete;
    Decodificacion& operator=(const Decodificacion&) = delete;

    void recibir(QByteArrayView bytes) { lanzarTodos(trozos_.agregar(bytes)); }
    // What `origen` has to read, read straight into the pieces.
    void leerDe(QIODevice& origen) {
        if (esperados_ == 0)
            if (const auto* r = qobject_cast<const QNetworkReply*>(&origen))
                esperados_ = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        lanzarTodos(trozos_.leerDe(origen));
    }

    // After the last byte: the records of every row, or the error of the first faulty piece. Every piece is
    // awaited, also after a fault, so that none outlives the read.
    QCoro::Task<QList<T>> terminar() {
        const bool entero = lanzarResto();
        co_await esperarTodo();
        if (!entero)
            throw ErrorServidor::decodificacion(QStringLiteral("no es JSON"));
        if (fallo_)
            std::rethrow_exception(fallo_);
        co_return std::move(filas_);
    }

    // The body did not arrive whole: the pieces already started end before the read does.
    QCoro::Task<> abandonar() { co_await esperarTodo(); }

private:
    struct Parte {
        QList<T> filas;
        qsizetype bytes = 0;
        QByteArray trozo; // its bytes, for the next piece
        std::exception_ptr fallo;
    };

    // The pieces after the last byte; false when the body is a broken array.
    bool lanzarResto() {
        auto resto = trozos_.terminar();
        if (!resto)
            return false;
        for (TrozosJson::Trozo& trozo : *resto)
            lanzar(std::move(trozo));
        return true;
    }

    void lanzarTodos(QList<TrozosJson::Trozo> trozos) {
        for (TrozosJson::Trozo& trozo : trozos)
            lanzar(std::move(trozo));
        recoger();
    }

    void lanzar(TrozosJson::Trozo trozo) {
        partes_.push_back(
            QtConcurrent::run([trozo = std::move(trozo), tabla = tabla_, convertir = convertir_]() mutable {
                Parte p;
                p.bytes = trozo.json.size();
                try {
                    p.filas = convertirTrozo<T>(trozo, tabla, convertir);
                } catch (...) {
                    p.fallo = std::current_exception();
                }
                p.trozo = std::move(trozo.json);
                return p;
            }));
    }

    void tomar(Parte p) {
        trozos_.devolver(std::move(p.trozo));
        if (p.fallo) {
            if (!fallo_)
                fallo_ = p.fallo;
        } else if (!fallo_) {
            bytesHechos_ += p.bytes;
            const qsizetype juntas = filas_.size() + p.filas.size();
            if (filas_.capacity() < juntas && esperados_ > bytesHechos_) {
                // Room at once for the rows the rest of the body likely holds (an eighth more): growing the
                // list step by step would move every record on each step.
                const double porByte = double(juntas) / double(bytesHechos_);
                filas_.reserve(juntas + qsizetype(porByte * double(esperados_ - bytesHechos_) * 9 / 8));
            }
            if (filas_.isEmpty() && filas_.capacity() < juntas)
                filas_ = std::move(p.filas);
            else
                filas_.append(std::move(p.filas));
        }
    }

    // The records of the pieces at the front that are done, in order.
    void recoger() {
        while (!partes_.empty() && partes_.front().isFinished()) {
            tomar(partes_.front().takeResult());
            partes_.pop_front();
        }
    }

    QCoro::Task<> esperarTodo() {
        while (!partes_.empty()) {
            QFuture<Parte> parte = partes_.front();
            partes_.pop_front();
            Parte p = co_await parte;
            tomar(std::move(p));
        }
    }

    QString tabla_;
    F convertir_;
    TrozosJson trozos_;
    std::deque<QFuture<Parte>> partes_;
    QList<T> filas_;
    qint64 esperados_ = 0;   // the body's length when the reply states it
    qint64 bytesHechos_ = 0; // the bytes of the pieces whose records are in `filas_`
    std::exception_ptr fallo_;
};

// A whole body at once.
template <typename T, typename F>
QCoro::Task<QList<T>> convertir(QByteArray cuerpo, QString tabla, F convertir) {
    Decodificacion<T, F> d(std::move(tabla), std::move(convertir));
    d.recibir(cuerpo);
    cuerpo = QByteArray(); // the pieces hold copies
    QList<T> r = co_await d.terminar();
    co_return r;
}

} // namespace FilasEnParalelo
