/*
 * Measures how fast 10,000 synthetic rows become Publicacion records, once from raw JSON bytes and
 * once from an array that is already parsed. Both benchmarks draw on one body, built on first use
 * and kept for the whole run, and pass it through the same decoding function. They differ only in
 * whether parsing happens inside the timed loop, so the gap between their times is roughly the
 * cost of the JSON parser.
 */
#include "SocialCore/Enlace.h"
#include "SocialCore/Fecha.h"
#include "SocialCore/Lamina.h"
#include "SocialCore/LectorJson.h"
#include "SocialCore/Pendiente.h"
#include "SocialCore/Publicacion.h"
#include "SocialData/FilaPub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {
// Sets the size of the body and also feeds the rows-per-second counters, so the two can't drift
// apart.
constexpr int filas = 10'000;

// The body of a `publicaciones` read as the backend sends it: every column, timestamps with microseconds and
// an offset, sub-items as objects, a model review on every fifth card.
QByteArray cuerpo() {
    QJsonArray a;
    for (int i = 0; i < filas; ++i) {
        const QString n = QString::number(i);
        // Values vary with i but stay valid: the day is 1 + i % 28, so it never passes 28 and
        // suits February too. For i = 59 the id ends in 000000000059 and the date is 2024-12-04.
        // The single arg(n) on the tripled text fills all three %1 markers.
        QJsonObject f{
            {"id", QStringLiteral("0f8b4e1c-6a2d-4c1e-9b7a-%1").arg(i, 12, 10, QLatin1Char('0'))},
            {"proyecto_id", "5d0c2b9e-1f3a-4e8d-a6b1-000000000001"},
            {"titulo", "Publicación " + n},
            {"estado", i % 3 ? "idea" : "revision"},
            {"formato", "carrusel"},
            {"redes", QJsonArray{"instagram", "facebook", "tiktok"}},
            {"fecha_salida", QStringLiteral("2024-%1-%2T10:30:00.123456+00:00")
                                 .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                 .arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
            {"responsable_id", "7a1e0c44-2b9d-4f0e-8c3a-00000000000a"},
            {"revisor_id", QJsonValue()},
            {"entrega", "2024-03-08"},
            {"pilar", "Comunidad"},
            {"pedido",
             "Contar la historia del proyecto en cinco láminas con un cierre que invite a comentar."},
            {"texto",
             QString("Texto de la publicación %1 con algo de largo para parecer real. ").repeated(3).arg(n)},
            {"primeras_lineas", QJsonArray{"¿Sabías que…?", "Esto nadie te lo cuenta"}},
            {"hashtags", "#radio #comunidad #podcast"},
            {"laminas", QJsonArray{QJsonObject{{"texto", "Portada"}}, QJsonObject{{"texto", "Dato uno"}},
                                   QJsonObject{{"texto", "Dato dos"}}, QJsonObject{{"texto", "Cierre"}}}},
            {"enlace_diseno", "https://diseno.example/archivo/" + n},
            {"enlaces", QJsonArray{QJsonObject{{"titulo", "Guion"}, {"url", "https://docs.example/" + n}}}},
            {"archivos",
             QJsonArray{QJsonObject{{"titulo", "Fotos"}, {"url", "https://drive.example/" + n}},
                        QJsonObject{{"titulo", "Audio"}, {"url", "https://drive.example/a" + n}}}},
            {"pendientes", QJsonArray{QJsonObject{{"texto", "Grabar"}, {"hecho", true}},
                                      QJsonObject{{"texto", "Editar"}, {"hecho", false}}}},
            {"enlace_publicado", ""},
            {"revision_claude", QJsonValue()},
            {"orden", i * 1.5},
            {"autor_id", "7a1e0c44-2b9d-4f0e-8c3a-00000000000b"},
            {"creada", "2024-01-15T09:12:45.654321+00:00"},
        };
        // Replaces the null set above, since insert overwrites an existing key. Rows 0, 5, 10 and
        // so on carry the nested object, 2,000 in all.
        if (i % 5 == 0)
            f.insert("revision_claude",
                     QJsonObject{{"veredicto", "ajustar"},
                                 {"resumen", "Buen gancho, cierre flojo."},
                                 {"aciertos", QJsonArray{"Gancho claro"}},
                                 {"ajustes", QJsonArray{"Cerrar con una pregunta", "Acortar la lámina 3"}},
                                 {"propuesta", QJsonObject{{"titulo", "T"},
                                                           {"formato", "carrusel"},
                                                           {"pilar", "Comunidad"},
                                                           {"pedido", "P"},
                                                           {"primeras_lineas", QJsonArray{"a", "b"}},
                                                           {"laminas", QJsonArray{"1", "2", "3"}},
                                                           {"texto", "Texto"}}},
                                 {"fecha", "2024-02-01"}});
        a.append(f);
    }
    // QJsonObject keeps its keys sorted, so the bytes hold the columns in that order, not as
    // listed above.
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// The static is filled by the first call. Callers must make that call before their timed loop, or
// building the body would count as decoding.
const QByteArray& cuerpoCompartido() {
    static const QByteArray c = cuerpo();
    return c;
}

QList<Publicacion> decodificar(const QJsonArray& a) {
    QList<Publicacion> r;
    r.reserve(a.size());
    // The row's index goes into its reader location, so building that location for each row is
    // part of the measured time.
    for (qsizetype i = 0; i < a.size(); ++i)
        r.append(
            FilaPub::desdeJson(a.at(i), LectorJson::elemento(QStringLiteral("publicaciones"), i)).modelo());
    return r;
}

// From the reply's bytes to the records: what one load pays for the cards.
void BM_FilasDesdeBytes(benchmark::State& estado) {
    const QByteArray& c = cuerpoCompartido();
    for (auto _ : estado) {
        // Parsing is repeated in every iteration on purpose. The list dies at the end of the loop
        // body, so freeing the records is timed as well.
        const auto r = decodificar(QJsonDocument::fromJson(c).array());
        // Makes the result count as used, so that the optimizer can't drop the work.
        benchmark::DoNotOptimize(r.constData());
    }
    // kIsRate divides the total by the measured time: 100 iterations in 4 s would give 1,000,000 /
    // 4 = 250,000 rows per second.
    estado.counters["filas/s"] =
        benchmark::Counter(double(filas) * estado.iterations(), benchmark::Counter::kIsRate);
    estado.counters["bytes"] = double(c.size());
}
BENCHMARK(BM_FilasDesdeBytes)->Unit(benchmark::kMillisecond)->MinTime(3);

// The records from an already parsed array: the decoding alone.
void BM_FilasDesdeJson(benchmark::State& estado) {
    // Parsed before the loop, so its cost stays out of the figure.
    const QJsonArray a = QJsonDocument::fromJson(cuerpoCompartido()).array();
    for (auto _ : estado) {
        const auto r = decodificar(a);
        benchmark::DoNotOptimize(r.constData());
    }
    estado.counters["filas/s"] =
        benchmark::Counter(double(filas) * estado.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilasDesdeJson)->Unit(benchmark::kMillisecond)->MinTime(3);
} // namespace

// Defines main, so it must stand outside the unnamed namespace, where the linker can find it.
BENCHMARK_MAIN();
