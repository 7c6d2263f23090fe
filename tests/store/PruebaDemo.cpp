// The demo data set and the demo store, on any day.

#include "Banco.h"
#include "SocialUI/store/Demo.h"
#include "SocialUI/store/Pantalla.h"
#include "SocialUI/store/RelojVirtual.h"
#include "SocialUI/store/Store.h"
#include "SocialUI/store/VistaProyecto.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Checks the demo data set and a Store that runs on it with no backend. The data tests build the
// set directly and compare its release dates, its list sizes and the links between guide, audit
// and messages. The store tests give Store only a clock and settings, then move time by hand
// through RelojVirtual, so an answer comes when the test advances the clock. The last test takes
// the names of screens and project views to text and back.
class PruebaDemo : public QObject {
    Q_OBJECT

private slots:
    // Release days relative to the day the set is built, whatever that day is (a month's end, a year's end).
    void fechas_data() {
        QTest::addColumn<QDateTime>("ahora");
        QTest::newRow("mid-month") << QDateTime(QDate(2026, 6, 15), QTime(10, 0));
        // From 30 December, p2's three days land on 2 January 2027, so the offsets have to cross
        // the year as calendar days. The late hour shows that the time of the build does not push
        // a date on.
        QTest::newRow("year's end, late evening") << QDateTime(QDate(2026, 12, 30), QTime(23, 59));
        // One day after 29 February is 1 March, and p7's four days back give 25 February.
        QTest::newRow("leap day") << QDateTime(QDate(2028, 2, 29), QTime(0, 1));
    }

    void fechas() {
        QFETCH(QDateTime, ahora);
        const DatosSocial d = Demo::datos(ahora);
        // Days from the build date by card id; an empty value means the card has no release date.
        // A lookup of an id that is missing here also gives an empty value, so a new dated card
        // fails until it is listed.
        const QHash<QString, std::optional<int>> dias{{"p1", 1},  {"p2", 3},  {"p3", 5},
                                                      {"p4", {}}, {"p5", {}}, {"p6", {}},
                                                      {"p7", -4}, {"p8", 8},  {"p9", 2}};
        QCOMPARE(d.publicaciones.size(), 9);
        for (const auto& p : d.publicaciones) {
            const auto dia = dias.value(p.id);
            // QCOMPARE leaves the test on a mismatch, so past this line fechaSalida is set
            // whenever dia is, and can be dereferenced.
            QCOMPARE(p.fechaSalida.has_value(), dia.has_value());
            if (dia) {
                QCOMPARE(p.fechaSalida->date(), ahora.date().addDays(*dia));
                QCOMPARE(p.fechaSalida->time(), QTime(18, 0));
            }
            QCOMPARE(p.proyectoID, QString(p.id == "p9" ? "sabtin" : "quorel"));
            QCOMPARE(p.revisorID, std::optional<QString>("corvo"));
        }
    }

    void forma() {
        const DatosSocial d = Demo::datos();
        QCOMPARE(d.gente.first().id, QString("corvo"));
        QCOMPARE(d.proyectos.size(), 2);
        QCOMPARE(d.miembros.size(), 6);
        QCOMPARE(d.invitaciones.size(), 1);
        QCOMPARE(d.comentarios.size(), 2);
        QCOMPARE(d.publicaciones[0].laminas.size(), 5);
        QCOMPARE(d.publicaciones[0].pendientes.size(), 3);

        const DatosGuia g1 = Demo::guia();
        const DatosGuia g2 = Demo::guia();
        QVERIFY(g1.secciones[0].id != g2.secciones[0].id);
        // Section ids differ from one guia() call to the next, so the audit's change has to point
        // at the id made in its own call.
        QCOMPARE(g1.auditorias[0].resultado->cambios_guia[0].seccion_id, std::optional(g1.secciones[0].id));
        QCOMPARE(g1.mensajes.size(), 2);
        QVERIFY(g1.mensajes[0].creado <= g1.mensajes[1].creado);
        const MensajeIdea otra = Demo::respuestaIdeas("sabtin");
        QCOMPARE(otra.proyectoID, QString("sabtin"));
        QCOMPARE(otra.ideas, g1.mensajes[1].ideas);
        QCOMPARE(Demo::revision().propuesta.laminas.size(), 5);
    }

    // The demo store runs without a backend: changes stay in memory and the model answers after a second.
    void store() {
        QTemporaryDir dir;
        // The ini file lives in the temporary directory. dir is declared first so that it is
        // destroyed last, after the settings and the store that use it.
        QSettings ajustes(dir.filePath("a.ini"), QSettings::IniFormat);
        RelojVirtual reloj;
        Store s(&reloj, &ajustes);
        QCOMPARE(s.fase(), Store::Fase::lista);
        QCOMPARE(s.yo(), QString("corvo"));
        QCOMPARE(s.proyectoID(), std::optional<QString>("quorel"));
        QCOMPARE(s.servidor(), nullptr);

        Publicacion p = s.datos().publicaciones[0];
        p.titulo = "Editada";
        s.editar(p);
        QVERIFY(s.guardando("p1"));
        // Moves past the wait before an edit is saved; with no server, the saving mark goes in the
        // same step.
        reloj.avanzar(600ms);
        QVERIFY(!s.guardando("p1"));
        QCOMPARE(s.datos().publicaciones[0].titulo, QString("Editada"));

        s.pedirIdeas("¿Ideas?");
        s.revisarConClaude("p2");
        QVERIFY(s.pensando().contains("quorel"));
        reloj.avanzar(1000ms);
        QVERIFY(s.pensando().isEmpty());
        // The two messages the demo guide starts with, plus the question and its answer.
        QCOMPARE(s.mensajesDelProyecto().size(), 4);
        QCOMPARE(s.datos().publicaciones[1].revisionClaude, std::optional(Demo::revision()));

        const auto antes = s.guia().auditorias[0];
        // In the demo an audit run leaves the audit exactly as it was.
        s.auditar(antes);
        QCOMPARE(s.guia().auditorias[0], antes);
        s.aplicar(0, antes.id);
        QVERIFY(s.seccionesDelProyecto()[0].contenido.endsWith(
            "- Cerrar con una pregunta duplicó los comentarios en noviembre."));

        auto foto = correr(s.cambiarFoto(QByteArray("x")));
        // With no server the photo change ends at once and answers false; listo() is checked first
        // because the result is read only from an ended task.
        QVERIFY(foto.listo() && !*foto);
        correr(s.cerrarSesion());
        QCOMPARE(s.fase(), Store::Fase::acceso);
        QVERIFY(s.datos().publicaciones.isEmpty());
    }

    // The demo's model answers on the store's clock: a store that goes away mid-wait ends those waits, and
    // nothing of it (its demo included) is touched afterwards.
    void storeDestruidoEnLaEspera() {
        QTemporaryDir dir;
        QSettings ajustes(dir.filePath("a.ini"), QSettings::IniFormat);
        RelojVirtual reloj;
        // Held by pointer so that the store can be destroyed while the clock lives on.
        auto s = std::make_unique<Store>(&reloj, &ajustes);
        s->pedirIdeas("¿Ideas?");
        s->revisarConClaude("p2");
        QCOMPARE(reloj.esperasPendientes(), 2);
        s.reset();
        QCOMPARE(reloj.esperasPendientes(), 0);
        // A wait left behind would resume here on the destroyed store; getting through this step
        // is the check.
        reloj.avanzar(1000ms);
    }

    void enumeraciones() {
        for (auto p : pantallas::todas()) {
            QCOMPARE(pantallas::desdeTexto(pantallas::texto(p)), std::optional(p));
        }
        for (auto v : vistas_proyecto::todas()) {
            QCOMPARE(vistas_proyecto::desdeTexto(vistas_proyecto::texto(v)), std::optional(v));
        }
        QCOMPARE(pantallas::desdeTexto("Guia"), std::nullopt);
        QCOMPARE(vistas_proyecto::texto(VistaProyecto::tablero), QString("tablero"));
    }
};

QTEST_GUILESS_MAIN(PruebaDemo)
#include "PruebaDemo.moc"
