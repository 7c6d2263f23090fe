#include "Banco.h"
#include "Hijo.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/equipo/Equipo.h"
#include "SocialUI/planificacion/Bandeja.h"
#include "SocialUI/planificacion/Calendario.h"
#include "SocialUI/planificacion/CeldaDia.h"
#include "SocialUI/planificacion/Columna.h"
#include "SocialUI/planificacion/Mes.h"
#include "SocialUI/planificacion/Tablero.h"
#include "SocialUI/planificacion/TarjetaPub.h"
#include "SocialUI/ventana/BarraLateral.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>

// A project of 2,000 cards spread over the states and over March 2026, as the store holds it after a load.
namespace {

DatosSocial proyectoGrande() {
    DatosSocial d = datosBase();
    d.publicaciones.clear();
    for (int i = 0; i < 2000; ++i) {
        Publicacion p =
            tarjeta(QStringLiteral("t%1").arg(i), QStringLiteral("p1"), todos<EstadoPub>()[i % 7], i);
        p.titulo = QStringLiteral("Publicación número %1 con un título de dos líneas en el tablero").arg(i);
        if (i % 3 != 0)
            p.fechaSalida = QDateTime(QDate(2026, 3, 1 + i % 31), QTime(8 + i % 12, 0));
        d.publicaciones << p;
    }
    return d;
}

struct Escena {
    Banco banco;
    DatosSocial datos = proyectoGrande();
    Escena() {
        banco.entrar(datos);
        banco.store->setMes(QDate(2026, 3, 1).startOfDay());
    }
    void recargar() {
        auto r = correr(banco.store->cargar());
        banco.completarCarga(datos);
    }
};

void asentar() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Reloads the store (changed by `antes`, when given) and repaints the view, each iteration.
template <typename Vista>
void recargarYPintar(benchmark::State& estado, const std::function<void(DatosSocial&, int)>& antes = {}) {
    Escena e;
    Vista v(*e.banco.store);
    v.resize(1360, 840);
    v.show();
    asentar();
    int n = 0;
    for (auto _ : estado) {
        if (antes)
            antes(e.datos, n++);
        e.recargar();
        asentar();
        benchmark::DoNotOptimize(v.grab());
    }
}

void BM_RecargaYPintaTablero(benchmark::State& estado) {
    recargarYPintar<Tablero>(estado);
}
BENCHMARK(BM_RecargaYPintaTablero)->Unit(benchmark::kMillisecond);

void BM_RecargaYPintaMes(benchmark::State& estado) {
    recargarYPintar<Calendario>(estado);
}
BENCHMARK(BM_RecargaYPintaMes)->Unit(benchmark::kMillisecond);

// A reload in which another member moved one card: the columns sort and lay out again.
void BM_RecargaConMovimientoTablero(benchmark::State& estado) {
    recargarYPintar<Tablero>(estado, [](DatosSocial& d, int n) {
        d.publicaciones[0].estado = n % 2 ? EstadoPub::idea : EstadoPub::revision;
    });
}
BENCHMARK(BM_RecargaConMovimientoTablero)->Unit(benchmark::kMillisecond);

// From the inspector's keystroke (a whole-card edit) to the tile repainted with the new title: the store
// changes the card and the views update the one tile in place, rebuilding no column or cell.
template <typename Vista>
void teclaHastaTarjeta(benchmark::State& estado, const std::function<TarjetaPub*(Vista&)>& tarjeta) {
    Escena e;
    Vista v(*e.banco.store);
    v.resize(1360, 840);
    v.show();
    asentar();
    TarjetaPub* tile = tarjeta(v);
    Publicacion p = tile->pub();
    int n = 0;
    for (auto _ : estado) {
        p.titulo += QChar(u'a' + (n++ % 26));
        e.banco.store->editar(p);
        asentar();
        tile->repaint();
    }
}

void BM_TeclaHastaTarjeta(benchmark::State& estado) {
    teclaHastaTarjeta<Tablero>(estado,
                               [](Tablero& t) { return t.columna(EstadoPub::idea)->tarjetas().first(); });
}
BENCHMARK(BM_TeclaHastaTarjeta)->Unit(benchmark::kMicrosecond);

// The same on the calendar screen, whose month grid and tray both follow the store.
void BM_TeclaHastaTarjetaCalendario(benchmark::State& estado) {
    teclaHastaTarjeta<Calendario>(estado, [](Calendario& c) {
        for (CeldaDia* celda : hijo<Mes>(&c, "mes")->celdas())
            if (!celda->tarjetas().isEmpty())
                return celda->tarjetas().first();
        return hijo<Bandeja>(&c, "bandeja")->tarjetas().first();
    });
}
BENCHMARK(BM_TeclaHastaTarjetaCalendario)->Unit(benchmark::kMicrosecond);

// Opening the team sheet of a project with 50 members and 50 pending invitations, to its first paint (a
// synchronous repaint after show, as the window system would ask for).
void BM_AbrirEquipo(benchmark::State& estado) {
    Banco banco;
    DatosSocial d = datosBase();
    for (int i = 0; i < 48; ++i) {
        const QString id = QStringLiteral("persona%1").arg(i);
        d.gente << Gente{
            .id = id, .nombre = QStringLiteral("Persona %1").arg(i), .correo = id + "@ejemplo.org"};
        d.miembros << MiembroProyecto{.proyectoID = "p1", .perfilID = id, .esAdmin = i % 5 == 0};
    }
    for (int i = 0; i < 50; ++i)
        d.invitaciones << Invitacion{.id = QStringLiteral("i%1").arg(i),
                                     .correo = QStringLiteral("invitada%1@ejemplo.org").arg(i),
                                     .proyectoID = "p1",
                                     .esAdmin = false};
    banco.entrar(d);
    for (auto _ : estado) {
        Equipo hoja(*banco.store, Equipo::personas);
        hoja.show();
        hoja.repaint();
    }
}
BENCHMARK(BM_AbrirEquipo)->Unit(benchmark::kMillisecond);

// A saved look change (symbol and colour) until the sidebar and a board of 2,000 cards have repainted.
void BM_CambioDeAspecto(benchmark::State& estado) {
    Escena e;
    BarraLateral barra(*e.banco.store);
    barra.resize(260, 840);
    barra.show();
    Tablero t(*e.banco.store);
    t.resize(1360, 840);
    t.show();
    asentar();
    e.banco.servidor.automaticas.insert(QStringLiteral("guardarProyecto"));
    int n = 0;
    for (auto _ : estado) {
        Proyecto p = e.banco.store->datos().proyectos[0];
        p.simbolo = n % 2 ? QStringLiteral("heart.fill") : QStringLiteral("leaf.fill");
        p.color = n++ % 2 ? ColorProyecto::rosa : ColorProyecto::verde;
        e.banco.store->guardarProyecto(p);
        asentar();
        barra.repaint();
        t.repaint();
    }
}
BENCHMARK(BM_CambioDeAspecto)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Simbolos::instalarTema();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
