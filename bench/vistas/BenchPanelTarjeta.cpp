/*
 * Times the inspector panel when it opens on a heavy card, when it switches tabs and when a key is
 * typed in its caption. Each benchmark loads the same data through Escena and builds an Inspector
 * on that store for the first card. The two selection benchmarks make a new panel in each
 * iteration, while the other two keep one panel and drive it with clicks or keys. Where queued
 * work has to finish before the next step or the next picture, asentarInspector runs the event
 * queue.
 */
#include "Banco.h"
#include "Hijo.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/inspector/CampoLargo.h"
#include "SocialUI/inspector/Inspector.h"
#include "SocialUI/inspector/Segmentos.h"
#include "SocialUI/inspector/TextoCreciente.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <benchmark/benchmark.h>

// The inspector on a store of 2,000 cards, open on a heavy card: 200 comments (one an open change request),
// 50 to-dos, 20 links and 20 file links.
namespace {

DatosSocial datos() {
    DatosSocial d = datosBase();
    d.publicaciones.clear();
    for (int i = 0; i < 2000; ++i) {
        Publicacion p =
            tarjeta(QStringLiteral("t%1").arg(i), QStringLiteral("p1"), todos<EstadoPub>()[i % 7], i);
        p.titulo = QStringLiteral("Publicación número %1").arg(i);
        d.publicaciones << p;
    }
    // The reference is taken only after the last card is appended, since appending can move the
    // list's storage and leave it dangling.
    Publicacion& p = d.publicaciones[0];
    p.estado = EstadoPub::revision;
    p.texto = QStringLiteral("Un texto de la publicación con varias líneas.\nSegunda línea.");
    // The flag is true for 17 of the 50, at 0, 3, 6 and so on up to 48.
    for (int i = 0; i < 50; ++i)
        p.pendientes << Pendiente(QStringLiteral("Pendiente %1").arg(i), i % 3 == 0);
    for (int i = 0; i < 20; ++i) {
        p.enlaces << Enlace(QStringLiteral("Enlace %1").arg(i),
                            QStringLiteral("https://ejemplo.com/%1").arg(i));
        p.archivos << Enlace(QStringLiteral("Archivo %1").arg(i),
                             QStringLiteral("https://archivos.com/%1").arg(i));
    }
    for (int i = 0; i < 200; ++i) {
        // Comments are one minute apart, so number 199 is dated 12:19. That last one is the change
        // request, and it must stay unresolved for the panel to open on the notes tab.
        d.comentarios << Comentario{.id = QStringLiteral("k%1").arg(i),
                                    .publicacionID = p.id,
                                    .autorID = i % 2 ? QStringLiteral("ana") : QStringLiteral("beto"),
                                    .texto = QStringLiteral("Comentario número %1 sobre la tarjeta").arg(i),
                                    .tipo =
                                        i == 199 ? Comentario::Tipo::cambio : Comentario::Tipo::comentario,
                                    .resuelto = false,
                                    .creado = QDateTime(QDate(2026, 3, 1), QTime(9, 0)).addSecs(60 * i)};
    }
    return d;
}

void asentarInspector() {
    // Handling one event can queue others, so a single pass could leave work behind; three passes
    // let such follow-up work run too.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

struct Escena {
    Banco banco;
    Escena() { banco.entrar(datos()); }
    // Reads the store again on each call, so a call after an edit sees the edited card.
    const Publicacion& pesada() const { return banco.store->datos().publicaciones.first(); }
};

// A card selected: the panel made and painted, on the notes tab its open change request picks.
void BM_SeleccionHastaNotasPintadas(benchmark::State& estado) {
    Escena e;
    for (auto _ : estado) {
        // The panel lives inside the loop, so its destruction is part of the measured time as
        // well.
        Inspector i(*e.banco.store, e.pesada());
        i.resize(380, 840);
        i.show();
        // No events are run between show and grab, so work the panel leaves to the event loop is
        // not in this figure.
        benchmark::DoNotOptimize(i.grab());
        if (i.pestanaMostrada() != Inspector::Pestana::comentarios)
            estado.SkipWithError("no abrió en notas");
    }
}
BENCHMARK(BM_SeleccionHastaNotasPintadas)->Unit(benchmark::kMillisecond);

// The same, until the whole thread is built and painted.
void BM_SeleccionHastaHiloCompleto(benchmark::State& estado) {
    Escena e;
    for (auto _ : estado) {
        Inspector i(*e.banco.store, e.pesada());
        i.resize(380, 840);
        i.show();
        asentarInspector();
        benchmark::DoNotOptimize(i.grab());
    }
}
BENCHMARK(BM_SeleccionHastaHiloCompleto)->Unit(benchmark::kMillisecond);

// From the notes tab to the files tab, painted.
void BM_CambioANotasArchivos(benchmark::State& estado) {
    Escena e;
    Inspector i(*e.banco.store, e.pesada());
    i.resize(380, 840);
    i.show();
    asentarInspector();
    auto* pestanas = hijo<Segmentos>(&i, "pestanas");
    for (auto _ : estado) {
        // Only the switch to segment 2 is timed. The way back to segment 3 runs with the timer
        // paused, so later iterations all start from the same tab.
        pestanas->segmento(2)->click();
        asentarInspector();
        benchmark::DoNotOptimize(i.grab());
        estado.PauseTiming();
        pestanas->segmento(3)->click();
        asentarInspector();
        // Calling processEvents outside an event loop does not carry out deleteLater, so these
        // deletions are sent by hand; otherwise discarded widgets could pile up and slow later
        // iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        estado.ResumeTiming();
    }
}
BENCHMARK(BM_CambioANotasArchivos)->Unit(benchmark::kMillisecond);

// A key in the caption: the store holds the edited card and the panel has refreshed.
void BM_TeclaEnCaption(benchmark::State& estado) {
    Escena e;
    Inspector i(*e.banco.store, e.pesada());
    i.resize(380, 840);
    i.show();
    // The caption's tab is opened and settled before the field is looked up and given the focus.
    hijo<Segmentos>(&i, "pestanas")->segmento(1)->click();
    asentarInspector();
    auto* caption = hijo<TextoCreciente>(hijo<CampoLargo>(&i, "caption"), "campoLargo");
    caption->setFocus();
    // With the cursor at the end each key appends an "a". The final check relies on this: the text
    // starts out ending in a full stop, so a closing "a" can only come from the typing.
    caption->moveCursor(QTextCursor::End);
    for (auto _ : estado) {
        QTest::keyClick(caption, Qt::Key_A);
        asentarInspector();
    }
    if (!e.pesada().texto.endsWith(QLatin1Char('a')))
        estado.SkipWithError("la tecla no llegó al store");
}
BENCHMARK(BM_TeclaEnCaption)->Unit(benchmark::kMicrosecond);

} // namespace
