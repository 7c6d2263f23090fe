// 10,000 cards over 20 projects. Prints the time of one edit (a keystroke in the inspector), of the merge of
// a reload, and of ordering one column. Figures only; nothing here fails on a time.

#include "Banco.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {
// Card i goes to project i % 20 and to the state with value i % 7, so card 5000 lands in p0 with
// state 2. The cards and projects of the base data are dropped first, and the rest of it stays.
DatosSocial muchas(int cuantas) {
    DatosSocial d = datosBase();
    d.publicaciones.clear();
    d.proyectos.clear();
    for (int p = 0; p < 20; ++p) {
        d.proyectos.append(Proyecto{.id = QString("p%1").arg(p),
                                    .nombre = "P",
                                    .simbolo = "star",
                                    .color = ColorProyecto::azul,
                                    .orden = static_cast<double>(p),
                                    .archivado = false});
    }
    for (int i = 0; i < cuantas; ++i) {
        // Every third card, starting at 0, carries no order value, so sorting also meets cards
        // without one.
        Publicacion c =
            tarjeta(QString("c%1").arg(i), QString("p%1").arg(i % 20), static_cast<EstadoPub>(i % 7),
                    i % 3 ? std::optional(static_cast<double>(i)) : std::nullopt);
        c.texto = QString(200, QChar('x'));
        c.laminas = {Lamina("uno"), Lamina("dos"), Lamina("tres")};
        if (i % 2) {
            // The day stays within 1 to 28, which is valid in any month.
            c.fechaSalida = QDateTime(QDate(2026, 1, 1 + i % 28), QTime(18, 0));
        }
        d.publicaciones.append(c);
    }
    return d;
}

struct Grande {
    Banco banco;
    // Initialised before the constructor body runs, so the cards exist when completarCarga takes
    // them; fusionarRecarga later serves the same data again.
    DatosSocial datos = muchas(10000);
    Grande() {
        banco.servidor.automaticas = {"escucharSocial", "escucharGuia", "guardar"};
        correr(banco.store->entrar("ana"));
        banco.completarCarga(datos);
    }
};

void editar(benchmark::State& estado) {
    Grande g;
    Publicacion p = g.banco.store->datos().publicaciones[5000];
    int n = 0;
    for (auto _ : estado) {
        // The counter makes each text differ from the one before, so no iteration repeats an edit.
        p.texto = QString("texto %1").arg(++n);
        g.banco.store->editar(p);
    }
}
BENCHMARK(editar)->Unit(benchmark::kMicrosecond);

void fusionarRecarga(benchmark::State& estado) {
    Grande g;
    // Adds to the set filled by Grande, whose three names must stay in it.
    g.banco.servidor.automaticas += QSet<QString>{"cargarSocial", "cargarGuia"};
    g.banco.servidor.social = g.datos;
    // A few cards with unfinished saves, whose local copies the merge keeps.
    for (int i = 0; i < 5; ++i) {
        // Picks cards 0, 1000, 2000, 3000 and 4000, so the kept copies are spread over the list.
        Publicacion p = g.banco.store->datos().publicaciones[i * 1000];
        p.titulo = "local";
        g.banco.store->editar(p);
    }
    for (auto _ : estado) {
        auto r = correr(g.banco.store->cargar());
        benchmark::DoNotOptimize(r.listo());
    }
}
BENCHMARK(fusionarRecarga)->Unit(benchmark::kMillisecond);

void ordenarColumna(benchmark::State& estado) {
    const DatosSocial d = muchas(10000);
    QList<Publicacion> columna;
    for (const auto& p : d.publicaciones) {
        // The filtering stays outside the timed loop. Of 10,000 cards, states 0 to 3 get 1,429
        // each and states 4 to 6 get 1,428.
        if (p.estado == EstadoPub::idea) {
            columna.append(p);
        }
    }
    estado.SetLabel(QString("%1 cards").arg(columna.size()).toStdString());
    for (auto _ : estado) {
        benchmark::DoNotOptimize(Store::ordenadas(columna));
    }
}
BENCHMARK(ordenarColumna)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
