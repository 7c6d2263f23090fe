/*
 * Times three stages of the assistant's interface with Google Benchmark: parsing Markdown alone,
 * taking it to a rendered image, and showing a whole conversation screen. Two generators build
 * fixed input in memory, so runs are comparable, and that input is made before each timing loop
 * starts. The benchmarks register themselves during static initialisation, and main runs them once
 * the Qt application and theme exist, which the widget ones need.
 */
#include "Banco.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/asistente/Ideas.h"
#include "SocialUI/asistente/Markdown.h"
#include "SocialUI/asistente/lectura/LecturaMarkdown.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// 2,000 lines of a guide section, every block and inline kind in turn.
QString seccionGrande() {
    static const QStringList lineas = {
        QStringLiteral("## Título con **negrita** y `código`"),
        QStringLiteral("### Subtítulo con *cursiva*"),
        QStringLiteral(
            "Un párrafo con **negrita**, *cursiva*, ~~tachado~~, `código` y un [enlace](https://x.mx/a)."),
        QStringLiteral("> Una cita con _énfasis_ y <https://pelmaro.mx>"),
        QStringLiteral("- [x] Tarea hecha con **algo** importante"),
        QStringLiteral("- [ ] Tarea pendiente"),
        QStringLiteral(
            "- Viñeta con \\*escape\\* y texto que se alarga para ocupar más de una línea a 760 puntos de "
            "ancho en la pantalla"),
        QStringLiteral("12. Numerada con ***ambas*** cosas"),
        QString(),
    };
    // The nine sample lines repeat 222 times and the first two come once more (9 × 222 + 2 =
    // 2000). The empty one closes each cycle, so a blank line separates the numbered item from the
    // next title.
    QStringList r;
    for (int i = 0; i < 2000; ++i)
        r << lineas[i % lineas.size()];
    return r.join(u'\n');
}

// Runs several passes because handling one event can post others that only a later pass picks up.
// It doesn't wait, so a timer that isn't due yet stays pending.
void asentar() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void BM_MarkdownSoloLectura(benchmark::State& estado) {
    const QString texto = seccionGrande();
    for (auto _ : estado) {
        int tramos = 0;
        // Block parsing alone would leave the inline text unread, so each block also goes through
        // enLinea. Summing the spans gives DoNotOptimize a result that depends on all of that
        // work.
        for (const LecturaMarkdown::Bloque& b : LecturaMarkdown::bloques(texto))
            tramos += static_cast<int>(LecturaMarkdown::enLinea(b.texto).tramos.size());
        benchmark::DoNotOptimize(tramos);
    }
}
BENCHMARK(BM_MarkdownSoloLectura)->Unit(benchmark::kMillisecond);

// From the text to a painted frame 760 px wide.
void BM_MarkdownHastaPintado(benchmark::State& estado) {
    const QString texto = seccionGrande();
    for (auto _ : estado) {
        // A new widget per iteration keeps one pass from reusing another's parsed state; its
        // destruction is timed too.
        Markdown m(texto);
        // The widget gets the full height of the text, though the grab below renders only its top
        // 800 px.
        m.resize(760, m.heightForWidth(760));
        benchmark::DoNotOptimize(m.grab(QRect(0, 0, 760, 800)));
    }
}
BENCHMARK(BM_MarkdownHastaPintado)->Unit(benchmark::kMillisecond);

// A conversation of 2,000 messages, half of them the model's with Markdown and two ideas.
DatosGuia conversacion() {
    DatosGuia g;
    const QDateTime inicio(QDate(2026, 1, 1), QTime(9, 0));
    for (int i = 0; i < 2000; ++i) {
        MensajeIdea m{.id = QStringLiteral("m%1").arg(i),
                      .proyectoID = QStringLiteral("p1"),
                      .autorID = std::nullopt,
                      .texto = {},
                      .ideas = {},
                      .creado = inicio.addSecs(60 * i)};
        // Even messages are ana's; odd ones keep the empty autorID that marks the model's. Message
        // 1 carries "Idea 1-0" and "Idea 1-1", so the 2,000 messages hold 2,000 ideas.
        if (i % 2 == 0) {
            m.autorID = QStringLiteral("ana");
            m.texto = QStringLiteral("Necesitamos 3 ideas para la próxima semana, número %1").arg(i);
        } else {
            m.texto = QStringLiteral(
                "Aquí van **dos ideas**:\n- una sobre el *taller*\n- otra sobre `reels`\n> Sin "
                "prisa.");
            for (int k = 0; k < 2; ++k)
                m.ideas << IdeaPropuesta{.titulo = QStringLiteral("Idea %1-%2").arg(i).arg(k),
                                         .formato = QStringLiteral("reel"),
                                         .pilar = QStringLiteral("Taller"),
                                         .pedido = QStringLiteral("Grabar el taller un sábado"),
                                         .primeras_lineas = {QStringLiteral("¿Sabías que…?")},
                                         .porque = QStringLiteral("Los reels del taller se guardan más")};
        }
        g.mensajes << m;
    }
    return g;
}

// From building the screen to its first paint at the newest message.
void BM_IdeasPrimeraPintura(benchmark::State& estado) {
    // Signing in and loading stay outside the loop, so only the screen's work is timed. Each Ideas
    // refers to this store and is destroyed before it.
    Banco banco;
    banco.servidor.automaticas.insert(QStringLiteral("escucharSocial"));
    banco.servidor.automaticas.insert(QStringLiteral("escucharGuia"));
    auto r = correr(banco.store->entrar(QStringLiteral("ana")));
    banco.completarCarga(datosBase(), conversacion());
    // Must match the proyectoID that conversacion() gives its messages.
    banco.store->setProyectoID(QStringLiteral("p1"));
    for (auto _ : estado) {
        Ideas v(*banco.store);
        v.resize(1000, 800);
        v.show();
        asentar();
        benchmark::DoNotOptimize(v.grab());
    }
}
BENCHMARK(BM_IdeasPrimeraPintura)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Simbolos::instalarTema();
    // QApplication has already removed the Qt options it recognises from argc and argv, so the
    // benchmark flags are read from what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
