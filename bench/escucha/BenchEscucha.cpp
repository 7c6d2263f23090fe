// One person typing on a seeded team, an idle teammate listening: what the teammate pays for each save. A
// writer process saves one card's text through the table interface every 0.6 s; the teammate (this process)
// signs in, loads and listens, first with its store alone, then with the application's window over it
// (offscreen), showing this month's calendar of the written card's project with the sidebar and the tray.
// Printed for each: the teammate's CPU and bytes received, and the time from each save to the card's new text
// in the teammate's store; and the backend's CPU (gateway and PostgreSQL) beyond the writer's own.
//
//   bench_escucha RAIZ [--pequeno] [--segundos N] [--antes]
// (escucha.sh starts and stops the backend.) `--antes` makes the teammate reload everything 0.35 s after
// the last change event, as the application did before it applied events from their rows.
#include "BackendDePrueba.h"
#include "Plataforma/vistas/Simbolos.h"
#include "Siembra.h"
#include "SocialData/FilaPub.h"
#include "SocialUI/planificacion/TarjetaPub.h"
#include "SocialUI/store/Store.h"
#include "SocialUI/ventana/VistaRaiz.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr auto intervalo = std::chrono::milliseconds(600);
const QString tarjetaEscrita = QStringLiteral("10000000-0000-4000-8000-000000000001");
const QString tarjetaPequena = QStringLiteral("30000000-0000-4000-8000-000000000001");

// The small team: 5 projects, 500 cards, 2,500 comments, 100 idea messages.
constexpr const char* pequeno = R"SQL(
do $siembra$
begin
if exists (select from proyectos where nombre = 'Pequeño 1') then
  return;
end if;
insert into proyectos (id, nombre, orden)
  select ('20000000-0000-4000-8000-' || lpad(i::text, 12, '0'))::uuid, 'Pequeño ' || i, i
  from generate_series(1, 5) i;
insert into publicaciones (id, proyecto_id, titulo, texto, laminas, pendientes, orden, fecha_salida)
  select ('30000000-0000-4000-8000-' || lpad(i::text, 12, '0'))::uuid,
         ('20000000-0000-4000-8000-' || lpad((1 + i % 5)::text, 12, '0'))::uuid,
         'Tarjeta ' || i, repeat('Texto de la publicación. ', 8),
         '[{"texto":"uno"},{"texto":"dos"},{"texto":"tres"}]'::jsonb, '[{"texto":"grabar","hecho":false}]'::jsonb,
         i, now() + i * interval '1 hour'
  from generate_series(1, 500) i;
insert into publicacion_comentarios (publicacion_id, autor_id, texto)
  select ('30000000-0000-4000-8000-' || lpad((1 + i % 500)::text, 12, '0'))::uuid, '%1', 'Comentario ' || i
  from generate_series(1, 2500) i;
insert into ideas_mensajes (proyecto_id, texto, creado)
  select ('20000000-0000-4000-8000-' || lpad((1 + i % 5)::text, 12, '0'))::uuid, 'Idea ' || i,
         now() - i * interval '1 minute'
  from generate_series(1, 100) i;
end
$siembra$;
insert into proyecto_miembros (proyecto_id, perfil_id, rol)
  select id, '%1', 'admin' from proyectos where nombre like 'Pequeño %'
  on conflict do nothing;
)SQL";

qint64 ahoraMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Runs the event loop until the time `hasta` (ms since the epoch) has come, or until `listo` says so (asked
// every 50 ms). Without `listo` nothing of the benchmark wakes the loop meanwhile: the teammate's CPU is its
// own.
void esperarHasta(qint64 hasta, const std::function<bool()>& listo = {}) {
    if ((listo && listo()) || ahoraMs() >= hasta)
        return;
    QEventLoop bucle;
    QTimer fin;
    fin.setSingleShot(true);
    QObject::connect(&fin, &QTimer::timeout, &bucle, &QEventLoop::quit);
    fin.start(int(std::min<qint64>(hasta - ahoraMs(), std::numeric_limits<int>::max())));
    QTimer tic;
    QObject::connect(&tic, &QTimer::timeout, [&] {
        if (listo())
            bucle.quit();
    });
    if (listo)
        tic.start(50);
    bucle.exec();
}

// CPU seconds of a process (all its threads), from /proc.
double cpuDe(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray linea = f.readAll();
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QList<QByteArray> campos = linea.mid(linea.lastIndexOf(')') + 2).split(' ');
    if (campos.size() < 13)
        return 0;
    return double(campos.at(11).toLongLong() + campos.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

qint64 padreDe(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray linea = f.readAll();
    const QList<QByteArray> campos = linea.mid(linea.lastIndexOf(')') + 2).split(' ');
    return campos.size() > 1 ? campos.at(1).toLongLong() : 0;
}

qint64 pidEnArchivo(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readLine().trimmed().toLongLong();
}

// The backend's CPU so far: the gateway, and PostgreSQL's server with every process it started.
struct Backend {
    qint64 gateway = 0;
    qint64 postgres = 0;

    explicit Backend(const BackendDePrueba& bd) {
        const QString dir = bd.ajuste(QStringLiteral("PELMARO_PRUEBA_DIR"));
        gateway = pidEnArchivo(dir + QStringLiteral("/gateway.pid"));
        QString base = dir;
        QFile otra(dir + QStringLiteral("/base"));
        if (otra.open(QIODevice::ReadOnly))
            base = QString::fromUtf8(otra.readAll()).trimmed();
        postgres = pidEnArchivo(base + QStringLiteral("/pg/postmaster.pid"));
    }

    double cpu() const {
        double total = cpuDe(gateway) + cpuDe(postgres);
        const QStringList procesos =
            QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& p : procesos) {
            bool ok = false;
            const qint64 pid = p.toLongLong(&ok);
            if (ok && padreDe(pid) == postgres)
                total += cpuDe(pid);
        }
        return total;
    }
};

double cpuPropia() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The bytes each TCP connection of this process has received so far, by its local address (from `ss`).
QHash<QByteArray, qint64> bytesRecibidos() {
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-tinpH")});
    ss.waitForFinished();
    const QByteArray propio = "pid=" + QByteArray::number(QCoreApplication::applicationPid()) + ',';
    QHash<QByteArray, qint64> r;
    QByteArray local;
    for (const QByteArray& linea : ss.readAllStandardOutput().split('\n')) {
        if (!linea.startsWith('\t') && !linea.startsWith(' ')) {
            const QList<QByteArray> c = linea.simplified().split(' ');
            local = linea.contains(propio) && c.size() > 3 ? c.at(3) : QByteArray();
        } else if (!local.isEmpty()) {
            const qsizetype i = linea.indexOf("bytes_received:");
            if (i >= 0)
                r.insert(local, linea.mid(i + 15, linea.indexOf(' ', i) - i - 15).toLongLong());
        }
    }
    return r;
}

qint64 recibidosDesde(const QHash<QByteArray, qint64>& antes) {
    qint64 total = 0;
    const auto ahora = bytesRecibidos();
    for (auto it = ahora.cbegin(); it != ahora.cend(); ++it)
        total += it.value() - antes.value(it.key(), 0);
    return total;
}

double percentil(QList<double> v, double p) {
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.at(std::min<qsizetype>(v.size() - 1, qsizetype(p * double(v.size()))));
}

// The writer: signs in and loads, prints "cargado", then saves the card's text every 0.6 s for `segundos`,
// printing "N sent-ms" per save.
int escribir(const QStringList& a) {
    const QString url = a.at(2), clave = a.at(3), correo = a.at(4), contrasena = a.at(5), tarjeta = a.at(6);
    const int segundos = a.at(7).toInt();
    ServidorHttp servidor{QUrl(url), clave,
                          std::make_unique<AlmacenCompartido>(std::make_shared<SesionEnMemoria>())};
    esperar(servidor.iniciarSesion(correo, contrasena));
    const DatosSocial datos = esperar(servidor.cargarSocial());
    const auto it = std::find_if(datos.publicaciones.begin(), datos.publicaciones.end(),
                                 [&](const Publicacion& p) { return p.id == tarjeta; });
    if (it == datos.publicaciones.end()) {
        std::fprintf(stderr, "la tarjeta no está\n");
        return 1;
    }
    Publicacion anterior = *it;
    std::printf("cargado\n");
    std::fflush(stdout);
    const int saves = segundos * 1000 / int(intervalo.count());
    const qint64 inicio = ahoraMs();
    for (int n = 1; n <= saves; ++n) {
        const qint64 cuando = inicio + qint64(n) * intervalo.count();
        esperarHasta(cuando);
        Publicacion p = anterior;
        p.texto = QStringLiteral("escrito %1 %2").arg(n).arg(QString(300, u'x'));
        const qint64 enviado = ahoraMs();
        esperar(servidor.guardar(p, anterior));
        anterior = p;
        std::printf("%d %lld\n", n, qlonglong(enviado));
        std::fflush(stdout);
    }
    return 0;
}

// Runs the writer to its end; the backend's CPU from its first save on. Its sign-in and load of the whole
// team come before, outside the measure: they are the writer's own, and what one load costs the backend
// varies from one to the next by more than the teammate's share, which the difference of the two runs
// would then show as the teammate's.
double correrEscritor(const QString& programa, const BackendDePrueba& bd, const BackendDePrueba::Cuenta& a,
                      const QString& tarjeta, int segundos, QByteArray& salida,
                      const std::function<void()>& antes) {
    Backend backend(bd);
    QProcess escritor;
    escritor.start(programa, {QStringLiteral("--escritor"), bd.url(), bd.clave(), a.correo, a.contrasena,
                              tarjeta, QString::number(segundos)});
    escritor.waitForStarted();
    esperarHasta(std::numeric_limits<qint64>::max(),
                 [&] { return escritor.canReadLine() || escritor.state() == QProcess::NotRunning; });
    escritor.readLine();
    antes();
    const double cpu0 = backend.cpu();
    // Woken by the writer's end alone, not by a poll of it.
    if (escritor.state() != QProcess::NotRunning) {
        QEventLoop bucle;
        QObject::connect(&escritor, &QProcess::finished, &bucle, &QEventLoop::quit);
        bucle.exec();
    }
    // The last save's event still on its way.
    esperarHasta(ahoraMs() + 600);
    salida = escritor.readAllStandardOutput();
    if (escritor.exitCode() != 0)
        std::fprintf(stderr, "el escritor falló: %s\n", escritor.readAllStandardError().constData());
    return backend.cpu() - cpu0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Simbolos::instalarTema();
    const QStringList a = app.arguments();
    if (a.size() >= 8 && a.at(1) == QLatin1String("--escritor"))
        return escribir(a);
    const bool esPequeno = a.contains(QStringLiteral("--pequeno"));
    const bool antes = a.contains(QStringLiteral("--antes"));
    int segundos = 60;
    if (const qsizetype i = a.indexOf(QStringLiteral("--segundos")); i > 0 && i + 1 < a.size())
        segundos = a.at(i + 1).toInt();

    BackendDePrueba bd;
    if (!bd.leer()) {
        std::fprintf(stderr, "sin backend (PELMARO_PRUEBA_ENTORNO)\n");
        return 1;
    }
    auto escritora = bd.cuenta(QStringLiteral("escritora"));
    auto companero = bd.cuenta(QStringLiteral("companero"));
    const char* siembra = esPequeno ? pequeno : Siembra::equipo;
    bd.sql(QString::fromUtf8(siembra).arg(escritora.id));
    bd.sql(QString::fromUtf8(siembra).arg(companero.id));
    // The seeded tables' first vacuum would fall into the measures.
    bd.sql(QStringLiteral("vacuum analyze"));
    const QString tarjeta = esPequeno ? tarjetaPequena : tarjetaEscrita;
    std::printf("equipo %s, %d s, compañero %s\n", esPequeno ? "pequeño" : "grande", segundos,
                antes ? "recargando todo tras cada cambio (como antes)" : "aplicando cada cambio");

    // The writer alone: the backend's CPU without the teammate.
    QByteArray salida;
    const double soloEscritor = correrEscritor(a.at(0), bd, escritora, tarjeta, segundos, salida, [] {});

    // The teammate: signed in, loaded, listening, idle.
    QTemporaryDir dir;
    QSettings ajustes(dir.filePath(QStringLiteral("a.ini")), QSettings::IniFormat);
    Store store(*companero.servidor, nullptr, &ajustes);
    esperar(store.entrar(companero.id));
    esperarHasta(ahoraMs() + 15000, [&] { return store.escuchando(); });
    // The reload after the channels joined.
    esperarHasta(ahoraMs() + 3000);

    // Before: every change event reloads everything 0.35 s after the last one.
    std::unique_ptr<ServidorHttp> otro;
    std::shared_ptr<Escucha> recargas;
    QTimer diferida;
    diferida.setSingleShot(true);
    diferida.setInterval(350);
    QObject::connect(&diferida, &QTimer::timeout, [&store] { store.cargar(); });
    if (antes) {
        otro = bd.cliente(companero.memoria);
        recargas = esperar(otro->escucharSocial([&diferida](const CambioFila&) { diferida.start(); }));
    }

    // The teammate idle, nobody writing: the baseline the changes add to.
    {
        Backend backend(bd);
        const double cpuBase = cpuPropia();
        const double backendBase = backend.cpu();
        const auto bytesBase = bytesRecibidos();
        esperarHasta(ahoraMs() + qint64(segundos) * 1000);
        std::printf("en reposo: CPU del compañero %.2f s, %.3f MB recibidos, CPU del backend %.2f s\n",
                    cpuPropia() - cpuBase, double(recibidosDesde(bytesBase)) / 1e6,
                    backend.cpu() - backendBase);
    }

    // When each text reached the teammate's store.
    QHash<int, qint64> llegadas;
    QObject::connect(&store, &Store::datosCambiados, [&] {
        if (const Publicacion* p = store.publicacion(tarjeta);
            p && p->texto.startsWith(QLatin1String("escrito "))) {
            const int n = p->texto.section(u' ', 1, 1).toInt();
            if (!llegadas.contains(n))
                llegadas.insert(n, ahoraMs());
        }
    });

    // The writer again, with the teammate listening: its CPU, bytes received and delays, under `quien`.
    double conCompanero = 0;
    const auto medir = [&](const char* quien, const char* meta) {
        llegadas.clear();
        double cpu0 = 0;
        QHash<QByteArray, qint64> bytes0;
        conCompanero = correrEscritor(a.at(0), bd, escritora, tarjeta, segundos, salida, [&] {
            cpu0 = cpuPropia();
            bytes0 = bytesRecibidos();
        });
        const double cpu = cpuPropia() - cpu0;
        const qint64 bytes = recibidosDesde(bytes0);

        QList<double> demoras;
        int perdidas = 0;
        for (const QByteArray& linea : salida.split('\n')) {
            const QList<QByteArray> c = linea.trimmed().split(' ');
            if (c.size() != 2)
                continue;
            const int n = c.at(0).toInt();
            const qint64 enviado = c.at(1).toLongLong();
            // A later text that came first covers an earlier one.
            qint64 llegada = -1;
            for (auto it = llegadas.cbegin(); it != llegadas.cend(); ++it)
                if (it.key() >= n && (llegada < 0 || it.value() < llegada))
                    llegada = it.value();
            if (llegada < 0)
                ++perdidas;
            else
                demoras.append(double(llegada - enviado) / 1000.0);
        }
        std::printf("guardados: %lld, en el store del compañero: %lld (sin llegar: %d)\n",
                    qlonglong(demoras.size() + perdidas), qlonglong(llegadas.size()), perdidas);
        std::printf("CPU del compañero %s: %.2f s   (meta: %s)\n", quien, cpu, meta);
        std::printf("bytes recibidos por el compañero %s: %.3f MB   (meta: a lo sumo 5 MB)\n", quien,
                    double(bytes) / 1e6);
        std::printf(
            "del guardado a la pantalla del compañero %s: p50 %.3f s, p99 %.3f s, máx %.3f s   (meta: "
            "p99 a lo sumo 0.5 s)\n",
            quien, percentil(demoras, 0.5), percentil(demoras, 0.99), percentil(demoras, 1.0));
    };
    medir("solo con su store", "a lo sumo 1 s");
    std::printf("CPU del backend: %.2f s con el compañero, %.2f s sin él: %.2f s por el compañero   (meta: a "
                "lo sumo 1 s)\n",
                conCompanero, soloEscritor, conCompanero - soloEscritor);

    // The application's window over the same store, showing the written card's project on the calendar of
    // this month, the card's tile among the rest.
    if (const Publicacion* p = store.publicacion(tarjeta))
        store.setProyectoID(p->proyectoID);
    store.setPantalla(Pantalla::publicaciones);
    store.setVista(VistaProyecto::calendario);
    store.setMes(store.reloj().ahora());
    QMainWindow ventana;
    ventana.resize(1360, 840);
    ventana.setCentralWidget(new VistaRaiz(store));
    ventana.show();
    esperarHasta(ahoraMs() + 2000);
    std::printf("la ventana muestra el calendario del proyecto con la tarjeta escrita: %s\n",
                ventana.findChild<TarjetaPub*>(QStringLiteral("tarjeta_") + tarjeta) ? "sí" : "no");
    medir("con su ventana", "a lo sumo 0.5 s");
    return 0;
}
