// Times the two loads of a seeded team (20 projects, 10,000 cards, 50,000 comments, 2,000 idea messages) on
// the backend named by PELMARO_PRUEBA_ENTORNO, then the same nine reads by the official JS client, and prints
// both. Usage: bench_datos_carga RAIZ_DEL_REPOSITORIO (carga.sh starts and stops the backend).
#include "BackendDePrueba.h"
#include "Siembra.h"
#include "SocialData/ClienteRest.h"
#include "SocialData/DatosGuia.h"
#include "SocialData/DatosSocial.h"
#include "SocialData/FilaComentario.h"
#include "SocialData/FilaMensajeIdea.h"
#include "SocialData/FilaPub.h"
#include "SocialData/FilasEnParalelo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int rondas = 7;
constexpr int pares = 21;

double mediana(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

QCoro::Task<> ambas(Servidor& s, DatosSocial& social, DatosGuia& guia) {
    // Both loads at once, as the application starts them.
    auto t1 = s.cargarSocial();
    auto t2 = s.cargarGuia();
    social = co_await t1;
    guia = co_await t2;
}

using PeticionesRest::Lectura;

Lectura lectura(const char* tabla, const char* orden = "", const char* columnas = "*", int limite = 0) {
    Lectura l;
    l.tabla = QString::fromLatin1(tabla);
    l.columnas = QString::fromLatin1(columnas);
    l.orden = QString::fromLatin1(orden);
    l.limite = limite;
    return l;
}

// The nine reads of the two loads, as they go over the wire.
QList<Lectura> nueveLecturas() {
    QList<Lectura> r;
    r.append(lectura("proyectos", "orden.asc.nullslast")
                 .donde(QStringLiteral("archivado"), QStringLiteral("eq.false")));
    r.append(lectura("publicaciones"));
    r.append(lectura("publicacion_comentarios", "creado.asc.nullslast"));
    r.append(lectura("proyecto_miembros", "", "proyecto_id,perfil_id,rol"));
    r.append(lectura("perfiles", "nombre.asc.nullslast", "id,nombre,correo,foto,es_admin"));
    r.append(lectura("invitaciones", "", "id,correo,proyecto_id,rol"));
    r.append(lectura("guia_secciones", "orden.asc"));
    r.append(lectura("auditorias", "creada.desc"));
    r.append(lectura("ideas_mensajes", "creado.desc", "*", 2000));
    return r;
}

// The wire alone: the nine requests at once, until every body has arrived, with the time each body arrived.
QCoro::Task<> soloRed(ClienteHttp& http, QList<QByteArray>& cuerpos, QList<double>& llegadas) {
    QElapsedTimer reloj;
    reloj.start();
    std::vector<QCoro::Task<Respuesta>> tareas;
    const QList<Lectura> lecturas = nueveLecturas();
    for (const Lectura& l : lecturas)
        tareas.push_back(http.enviar(PeticionesRest::leer(l)));
    cuerpos.clear();
    llegadas = QList<double>(lecturas.size(), 0.0);
    // Awaited in order, so a time is when the body was at hand, not always when it arrived: good enough for
    // the largest bodies, which come last.
    for (size_t i = 0; i < tareas.size(); ++i) {
        cuerpos.append((co_await tareas[i]).cuerpo);
        llegadas[qsizetype(i)] = double(reloj.nsecsElapsed()) / 1e6;
    }
}

// Rows into records for the three large tables (the others are a few rows), kept as a load keeps them; the
// time taken, without freeing them.
template <typename T, typename F> double aRegistros(const QJsonArray& filas, F convertir) {
    QElapsedTimer reloj;
    reloj.start();
    QList<T> r;
    r.reserve(filas.size());
    for (const QJsonValue& f : filas)
        r.append(convertir(f, QString()));
    return double(reloj.nsecsElapsed()) / 1e6;
}

double convertir(const QString& tabla, const QJsonArray& filas) {
    if (tabla == u"publicaciones")
        return aRegistros<Publicacion>(
            filas, [](const QJsonValue& v, const QString& r) { return FilaPub::desdeJson(v, r).modelo(); });
    if (tabla == u"publicacion_comentarios")
        return aRegistros<Comentario>(filas, [](const QJsonValue& v, const QString& r) {
            return FilaComentario::desdeJson(v, r).modelo();
        });
    if (tabla == u"ideas_mensajes")
        return aRegistros<MensajeIdea>(filas, [](const QJsonValue& v, const QString& r) {
            return FilaMensajeIdea::desdeJson(v, r).modelo();
        });
    return 0;
}

// The same in pieces on the thread pool, as the loads do it.
template <typename T, typename F>
double enElPool(const QString& tabla, const QByteArray& cuerpo, F convertir) {
    QElapsedTimer reloj;
    reloj.start();
    const QList<T> r = esperar(FilasEnParalelo::convertir<T>(cuerpo, tabla, convertir));
    return double(reloj.nsecsElapsed()) / 1e6;
}

// What is left to do after the last byte: the body handed in as deliveries of 64 KiB, the pool done with each
// before the next comes (as when it keeps up with the wire), then the time from the last delivery to the
// records.
template <typename T, typename F>
double trasElUltimo(const QString& tabla, const QByteArray& cuerpo, F convertir) {
    constexpr qsizetype entrega = 64 * 1024;
    FilasEnParalelo::Decodificacion<T, F> d(tabla, convertir);
    qsizetype i = 0;
    for (; cuerpo.size() - i > entrega; i += entrega) {
        d.recibir(QByteArrayView(cuerpo).sliced(i, entrega));
        QThreadPool::globalInstance()->waitForDone();
    }
    QElapsedTimer reloj;
    reloj.start();
    d.recibir(QByteArrayView(cuerpo).sliced(i));
    const QList<T> r = esperar(d.terminar());
    return double(reloj.nsecsElapsed()) / 1e6;
}

// The pieces decoded one after another on this thread: the work of the pool without its threads, steadier
// than the pool's time on a busy machine.
template <typename T, typename F>
double enUnHilo(const QString& tabla, const QByteArray& cuerpo, F convertir) {
    const auto trozos = TrozosJson::partir(cuerpo, FilasEnParalelo::tamanoDeTrozo);
    QList<QList<T>> r;
    r.reserve(trozos.size());
    QElapsedTimer reloj;
    reloj.start();
    for (const TrozosJson::Trozo& t : trozos)
        r.append(FilasEnParalelo::convertirTrozo<T>(t, tabla, convertir));
    return double(reloj.nsecsElapsed()) / 1e6;
}

struct EnElPool {
    double todo = 0;
    double tras = 0;
    double unHilo = 0;
};

template <typename T, typename F>
EnElPool medir(const QString& tabla, const QByteArray& cuerpo, F convertir) {
    return {enElPool<T>(tabla, cuerpo, convertir), trasElUltimo<T>(tabla, cuerpo, convertir),
            enUnHilo<T>(tabla, cuerpo, convertir)};
}

EnElPool enElPool(const QString& tabla, const QByteArray& cuerpo) {
    if (tabla == u"publicaciones")
        return medir<Publicacion>(tabla, cuerpo, [](const auto& l) { return FilaPub::desde(l).modelo(); });
    if (tabla == u"publicacion_comentarios")
        return medir<Comentario>(tabla, cuerpo,
                                 [](const auto& l) { return FilaComentario::desde(l).modelo(); });
    if (tabla == u"ideas_mensajes")
        return medir<MensajeIdea>(tabla, cuerpo,
                                  [](const auto& l) { return FilaMensajeIdea::desde(l).modelo(); });
    return {};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: %s RAIZ_DEL_REPOSITORIO\n", argv[0]);
        return 2;
    }
    BackendDePrueba bd;
    if (!bd.leer()) {
        std::fprintf(stderr, "no hay backend con gateway en PELMARO_PRUEBA_ENTORNO\n");
        return 2;
    }
    auto cuenta = bd.cuenta(QStringLiteral("banco"));
    bd.sql(QString::fromUtf8(Siembra::equipo).arg(cuenta.id));

    // Each round times the two loads and the same nine reads over the wire alone, one right after the other,
    // so that the two figures of a round share the machine's load. Which goes first alternates: the first of
    // a pair measured a few percent slower than the second, whichever it was. The reading of the bodies is
    // timed after the rounds, on the bodies of the last one, so that no round's first turn comes after it: on
    // one thread (JSON, then rows into records) and in pieces on the thread pool, as the loads do it.
    const QList<Lectura> lecturas = nueveLecturas();
    QList<double> tiempos, red, quietud;
    QList<QList<double>> llegadas(lecturas.size()), lecturaJson(lecturas.size()), registros(lecturas.size()),
        pool(lecturas.size()), tras(lecturas.size()), corte(lecturas.size()), unHilo(lecturas.size());
    QList<QByteArray> cuerpos;
    DatosSocial social;
    DatosGuia guia;
    for (int i = -1; i < pares; ++i) {
        const auto cargar = [&] {
            // The records of the previous load are freed before the clock starts.
            social = {};
            guia = {};
            // A timer that fires as often as the main loop lets it: its longest gap is how long the window
            // would have stood still during the loads.
            QElapsedTimer pulso;
            pulso.start();
            double hueco = 0;
            QTimer latido;
            latido.setInterval(1);
            QObject::connect(&latido, &QTimer::timeout, [&] {
                hueco = std::max(hueco, double(pulso.nsecsElapsed()) / 1e6);
                pulso.restart();
            });
            latido.start();
            QElapsedTimer reloj;
            reloj.start();
            esperar(ambas(*cuenta.servidor, social, guia));
            tiempos.append(double(reloj.nsecsElapsed()) / 1e6);
            latido.stop();
            quietud.append(hueco);
        };
        const auto soloLaRed = [&] {
            QElapsedTimer reloj;
            reloj.start();
            QList<double> llegada;
            esperar(soloRed(cuenta.servidor->http(), cuerpos, llegada));
            red.append(double(reloj.nsecsElapsed()) / 1e6);
            for (qsizetype j = 0; j < lecturas.size(); ++j)
                llegadas[j].append(llegada.at(j));
        };
        if (i < 0) {
            // The backend's first reads of these tables, cold: not timed.
            esperar(ambas(*cuenta.servidor, social, guia));
            QList<double> llegada;
            esperar(soloRed(cuenta.servidor->http(), cuerpos, llegada));
        } else if (i % 2 == 0) {
            cargar();
            soloLaRed();
        } else {
            soloLaRed();
            cargar();
        }
    }
    for (int i = 0; i < rondas; ++i) {
        for (qsizetype j = 0; j < lecturas.size(); ++j) {
            QElapsedTimer r;
            r.start();
            const QJsonValue v = Respuesta{200, cuerpos.at(j)}.json();
            lecturaJson[j].append(double(r.nsecsElapsed()) / 1e6);
            registros[j].append(convertir(lecturas.at(j).tabla, v.toArray()));
            const EnElPool p = enElPool(lecturas.at(j).tabla, cuerpos.at(j));
            pool[j].append(p.todo);
            tras[j].append(p.tras);
            unHilo[j].append(p.unHilo);
            r.restart();
            const auto trozos = TrozosJson::partir(cuerpos.at(j), FilasEnParalelo::tamanoDeTrozo);
            corte[j].append(double(r.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("registros: %lld proyectos, %lld tarjetas, %lld comentarios, %lld mensajes\n",
                qlonglong(social.proyectos.size()), qlonglong(social.publicaciones.size()),
                qlonglong(social.comentarios.size()), qlonglong(guia.mensajes.size()));
    const double nuestro = mediana(tiempos);
    std::printf("cargarSocial + cargarGuia (mediana de %d): %.1f ms\n", pares, nuestro);
    std::printf("el hilo principal, parado a lo sumo (mediana): %.1f ms\n", mediana(quietud));
    std::printf("fases (medianas de %d):\n  las nueve respuestas, solo red: %.1f ms\n", pares, mediana(red));
    // Each round's own ratio: the two figures of a round share the machine's load.
    QList<double> razones;
    for (qsizetype i = 0; i < tiempos.size(); ++i)
        razones.append(tiempos.at(i) / red.at(i));
    std::sort(razones.begin(), razones.end());
    std::printf("razón (nuestro / solo red, por ronda): mediana %.2f, de %.2f a %.2f\n", mediana(razones),
                razones.first(), razones.last());
    for (qsizetype j = 0; j < lecturas.size(); ++j)
        std::printf("  %-24s %8.1f KiB  cuerpo a los %6.1f ms  JSON %6.1f ms  filas a registros %6.1f ms  "
                    "ambas en el pool %6.1f ms (el corte %4.1f ms, la menor %4.1f ms, tras el último byte "
                    "%4.1f ms, desde los bytes "
                    "en un hilo %5.1f ms, la menor)\n",
                    qPrintable(lecturas.at(j).tabla), double(cuerpos.at(j).size()) / 1024.0,
                    mediana(llegadas.at(j)), mediana(lecturaJson.at(j)), mediana(registros.at(j)),
                    mediana(pool.at(j)), mediana(corte.at(j)),
                    *std::min_element(corte.at(j).cbegin(), corte.at(j).cend()), mediana(tras.at(j)),
                    *std::min_element(unHilo.at(j).cbegin(), unHilo.at(j).cend()));

    QProcess node;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("BANCO_URL"), bd.url());
    entorno.insert(QStringLiteral("BANCO_CLAVE"), bd.clave());
    entorno.insert(QStringLiteral("BANCO_CORREO"), cuenta.correo);
    entorno.insert(QStringLiteral("BANCO_CONTRASENA"), cuenta.contrasena);
    entorno.insert(QStringLiteral("BANCO_RONDAS"), QString::number(rondas));
    node.setProcessEnvironment(entorno);
    const QString raiz = QString::fromLocal8Bit(argv[1]);
    node.start(QStringLiteral("node"), {raiz + QStringLiteral("/bench/data/carga.cjs"), raiz});
    node.waitForFinished(600000);
    const QByteArray salida = node.readAllStandardOutput().trimmed();
    bool ok = false;
    const double js = salida.toDouble(&ok);
    if (!ok) {
        std::fprintf(stderr, "el cliente JS falló: %s %s\n", salida.constData(),
                     node.readAllStandardError().constData());
        return 1;
    }
    std::printf("cliente JS oficial, las nueve lecturas (mediana de %d): %.1f ms\n", rondas, js);
    std::printf("razón (nuestro / JS): %.2f\n", nuestro / js);
    return 0;
}
