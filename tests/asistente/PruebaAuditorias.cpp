/*
 * Drives the audits screen with real widgets over an in-memory demo store and checks what a person
 * would see: labels, buttons, colours and selection. Tests that need a store build their own
 * Escenario and empty it first, so the audits on screen are only those the test saves. The usual
 * path is to build an Auditoria with the helpers, save it in the store, call asentar() and then
 * read the widgets, found by object name. Changes also flow the other way, from clicks on the
 * sheet, a row or a proposed change back into the store. Some tests replace the application
 * palette, which is shared by the whole process, and put the old one back at the end.
 */
#include "Capturas.h"
#include "Escenario.h"
#include "Hijo.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/FechasLegibles.h"
#include "SocialUI/asistente/Auditorias.h"
#include "SocialUI/asistente/CambioPropuesto.h"
#include "SocialUI/asistente/DetalleAuditoria.h"
#include "SocialUI/asistente/Markdown.h"
#include "SocialUI/asistente/NuevaAuditoria.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

// The audits screen, its sheet, the detail in each state and the proposed guide changes, on a demo store.
class PruebaAuditorias : public QObject {
    Q_OBJECT

    static QPalette paletaOscura() { return Capturas::oscura(); }

    // Starts from the screen's own draft, so period and title are those of the month before the
    // scenario's clock. The fixed id makes the row findable, as "fila_fallo" for "fallo".
    // `minutos` moves the draft's moment forward, 5 giving 300 seconds, which sets apart audits
    // that would otherwise share the same instant.
    static Auditoria auditoria(Escenario& e, const QString& id, Auditoria::Estado estado, int minutos = 0) {
        Auditoria a = Auditorias::borrador(*e.store->proyectoID(), e.store->yo(),
                                           e.reloj.ahora().addSecs(60 * minutos));
        a.id = id;
        a.estado = estado;
        return a;
    }

    // With both flags off only the summary is filled, which is the smallest finished result. The
    // two proposed changes cover both titles: the first carries a section id that no emptied store
    // contains, the second carries none.
    static ResultadoAuditoria resultado(bool listas, bool cambios) {
        ResultadoAuditoria r;
        r.resumen = QStringLiteral("Febrero fue bueno para los reels.");
        if (listas) {
            r.funciono = {QStringLiteral("Reels del taller")};
            r.no_funciono = {QStringLiteral("Carruseles largos")};
            r.recomendaciones = {QStringLiteral("Publicar a las 18:00")};
        }
        if (cambios)
            r.cambios_guia = {CambioGuia{.seccion_id = QStringLiteral("no-existe"),
                                         .titulo = QStringLiteral("Tono"),
                                         .contenido = QStringLiteral("## Tono\n- cercano"),
                                         .motivo = QStringLiteral("Lo cercano funcionó")},
                              CambioGuia{.seccion_id = std::nullopt,
                                         .titulo = QStringLiteral("Horarios"),
                                         .contenido = QStringLiteral("Publicar a las **18:00**"),
                                         .motivo = QStringLiteral("Más alcance"),
                                         .aplicado = false}};
        return r;
    }

private slots:
    // Runs once before the first test, so the symbol theme is in place before any widget is built.
    void initTestCase() { Simbolos::instalarTema(); }

    void borradorDelMesAnterior_data() {
        QTest::addColumn<QDate>("hoy");
        QTest::addColumn<QDate>("desde");
        QTest::addColumn<QDate>("hasta");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("marzo") << QDate(2026, 3, 10) << QDate(2026, 2, 1) << QDate(2026, 2, 28)
                               << "Febrero de 2026";
        // The 31st has no counterpart in February, so a plain step back of one month must not
        // spill into March; the leap year then makes the 29th the last day.
        QTest::newRow("bisiesto") << QDate(2024, 3, 31) << QDate(2024, 2, 1) << QDate(2024, 2, 29)
                                  << "Febrero de 2024";
        // January has to step back over the year as well: 1 January 2026 gives December 2025.
        QTest::newRow("enero") << QDate(2026, 1, 1) << QDate(2025, 12, 1) << QDate(2025, 12, 31)
                               << "Diciembre de 2025";
        QTest::newRow("diciembre") << QDate(2026, 12, 5) << QDate(2026, 11, 1) << QDate(2026, 11, 30)
                                   << "Noviembre de 2026";
    }
    void borradorDelMesAnterior() {
        QFETCH(QDate, hoy);
        QFETCH(QDate, desde);
        QFETCH(QDate, hasta);
        QFETCH(QString, titulo);
        // The time of day is deliberately not midnight: 15:30 must not leak into the period, whose
        // two ends are compared at 00:00 below.
        const Auditoria a = Auditorias::borrador("p", "yo", QDateTime(hoy, QTime(15, 30)));
        QCOMPARE(a.desde, QDateTime(desde, QTime(0, 0)));
        // The end is the start of the last day, 28 February at 00:00 for the first row, and not
        // the start of the following month.
        QCOMPARE(a.hasta, QDateTime(hasta, QTime(0, 0)));
        QCOMPARE(a.titulo, titulo);
        QCOMPARE(a.estado, Auditoria::Estado::borrador);
        QCOMPARE(a.autorID, QStringLiteral("yo"));
        // Comparing the id with its own lower-case form checks the case without knowing the
        // generated value.
        QCOMPARE(a.id, a.id.toLower());
    }

    // The empty state's description shows whole, at the narrow and the wide window, light and dark.
    void vaciaDescripcionEntera_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("oscuro");
        // The screen's share of the smallest and of a large window, beside the sidebar.
        for (int ancho : {780, 1220})
            for (bool oscuro : {false, true})
                QTest::addRow("%d %s", ancho, oscuro ? "oscuro" : "claro") << ancho << oscuro;
    }
    void vaciaDescripcionEntera() {
        QFETCH(int, ancho);
        QFETCH(bool, oscuro);
        // Kept because setPalette acts on the whole application and would otherwise carry the dark
        // colours into the next row or test.
        const QPalette antes = QApplication::palette();
        if (oscuro)
            QApplication::setPalette(paletaOscura());
        Escenario e;
        e.vaciar();
        Auditorias v(*e.store);
        v.resize(ancho, 640);
        v.show();
        asentar();
        auto* d = v.findChild<QLabel*>("descripcion");
        QVERIFY(d && d->isVisible());
        QVERIFY(d->width() <= 420);
        // A wrapped label reports through heightForWidth how tall its text needs to be at a given
        // width; a smaller actual height would mean cut lines. The failure message prints both
        // numbers.
        QVERIFY2(d->height() >= d->heightForWidth(d->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(d->height()).arg(d->heightForWidth(d->width()))));
        // Drawn on more than one line: ink below the first line's height.
        const QImage i = d->grab().toImage();
        // Ink is whatever differs from the window colour by more than 40 grey levels, which leaves
        // out faint antialiased edges and works for dark text on light as well as the reverse.
        const QColor fondo = v.palette().color(QPalette::Window);
        // Stays at -1 if nothing is drawn, so a blank label fails the check below instead of
        // passing. Rows are scanned downwards, so the last match is the lowest one.
        int ultima = -1;
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x)
                if (qAbs(qGray(i.pixel(x, y)) - qGray(fondo.rgb())) > 40)
                    ultima = y;
        // The grabbed image is in device pixels and lineSpacing() in logical ones. At a pixel
        // ratio of 1 this asks for ink beyond the second line; at a ratio of 2 the same number
        // means beyond the first.
        QVERIFY2(ultima > d->fontMetrics().lineSpacing() * 2, qPrintable(QString::number(ultima)));
        capturar(&v, QStringLiteral("auditorias-vacia-%1-%2").arg(ancho).arg(oscuro ? "oscuro" : "claro"));
        QApplication::setPalette(antes);
    }

    // A row's second line keeps its colours: the secondary mark, and the failure in red.
    void filasConSusColores() {
        for (bool oscuro : {false, true}) {
            const QPalette antes = QApplication::palette();
            if (oscuro)
                QApplication::setPalette(paletaOscura());
            Escenario e;
            e.vaciar();
            // Both audits are saved before the view exists, one minute apart, so the rows are
            // already there when it is first shown.
            e.store->guardarAuditoria(auditoria(e, "fallo", Auditoria::Estado::error, 0));
            e.store->guardarAuditoria(auditoria(e, "borrador", Auditoria::Estado::borrador, 1));
            Auditorias v(*e.store);
            v.resize(1000, 640);
            v.show();
            asentar();
            capturar(&v, oscuro ? "auditorias-filas-oscuro" : "auditorias-filas-claro");
            using C = Apariencia::Color;
            // Counts the pixels of a label that lie within 15 of the wanted colour in red, green
            // and blue alike; a channel of 200 accepts 185 to 215. Text edges blend into the
            // background, so only the solid parts of the strokes count, and a presence check asks
            // for more than 10 of them rather than one chance match.
            const auto tinta = [](QLabel* l, const QColor& color) {
                const QImage i = l->grab().toImage();
                int n = 0;
                for (int y = 0; y < i.height(); ++y)
                    for (int x = 0; x < i.width(); ++x) {
                        const QColor c = i.pixelColor(x, y);
                        n += qAbs(c.red() - color.red()) < 16 && qAbs(c.green() - color.green()) < 16 &&
                             qAbs(c.blue() - color.blue()) < 16;
                    }
                return n;
            };
            auto* fallo = v.findChild<QPushButton*>("fila_fallo")->findChild<QLabel*>("marcaFila");
            QVERIFY(tinta(fallo, Apariencia::color(C::rojo, oscuro)) > 10);
            // The secondary colour is translucent: over the row it is a grey between text and background,
            // and the primary colour appears nowhere in the mark.
            auto* borrador = v.findChild<QPushButton*>("fila_borrador")->findChild<QLabel*>("marcaFila");
            QVERIFY(tinta(borrador, Apariencia::color(C::primario, oscuro)) == 0);
            QVERIFY(tinta(borrador, Apariencia::color(C::rojo, oscuro)) == 0);
            // The title of the same row must contain the primary colour. This also shows that the
            // count can find that colour, so the zero obtained for the mark means something.
            QVERIFY(tinta(v.findChild<QPushButton*>("fila_borrador")->findChild<QLabel*>("tituloFila"),
                          Apariencia::color(C::primario, oscuro)) > 10);
            QApplication::setPalette(antes);
        }
    }

    void marcas() {
        Escenario e;
        e.vaciar();
        // The mark is computed from the audit alone, without a view or a saved copy, so the same
        // id can serve for every state.
        QCOMPARE(Auditorias::marca(auditoria(e, "a", Auditoria::Estado::borrador)),
                 QStringLiteral("Borrador"));
        QCOMPARE(Auditorias::marca(auditoria(e, "a", Auditoria::Estado::analizando)),
                 QStringLiteral("Analizando…"));
        QCOMPARE(Auditorias::marca(auditoria(e, "a", Auditoria::Estado::error)),
                 QStringLiteral("No se pudo analizar"));
        // A finished audit shows the day it was made, not its period.
        QCOMPARE(Auditorias::marca(auditoria(e, "a", Auditoria::Estado::lista)),
                 FechasLegibles::diaMesCortoAnio(e.reloj.ahora().date()));
    }

    void vaciaHojaYGuardar() {
        Escenario e;
        e.vaciar();
        Auditorias v(*e.store);
        v.resize(1100, 700);
        v.show();
        asentar();
        QVERIFY(v.vacia());
        capturar(&v, "auditorias-vacia");
        v.findChild<QPushButton*>("nuevaAuditoriaVacia")->click();
        QVERIFY(v.hoja());
        // The scenario's clock stands in March 2026, so the sheet proposes the month before.
        QCOMPARE(hijo<QLineEdit>(v.hoja(), "tituloAuditoria")->text(), QStringLiteral("Febrero de 2026"));
        capturarConHoja(&v, v.hoja(), "auditorias-hoja");
        // Cancelled: nothing stored, nothing chosen.
        QTest::keyClick(v.hoja(), Qt::Key_Escape);
        asentar();
        // Closing is checked after asentar(), and the sheet pointer must be empty by then;
        // nuevaAuditoria() below opens a new sheet with its own draft.
        QVERIFY(!v.hoja());
        QVERIFY(e.store->auditoriasDelProyecto().isEmpty());
        QVERIFY(!v.elegida());

        v.nuevaAuditoria();
        // An empty title does not prevent saving; the row shows "Sin título" in its place, as
        // checked further down.
        hijo<QLineEdit>(v.hoja(), "tituloAuditoria")->clear();
        hijo<QPlainTextEdit>(v.hoja(), "datosAuditoria")
            ->setPlainText(QStringLiteral("Seguidores: 1200\nAlcance: 8000"));
        v.hoja()->findChild<QPushButton*>("guardar")->click();
        asentar();
        QVERIFY(!v.vacia());
        const QList<Auditoria> lista = e.store->auditoriasDelProyecto();
        QCOMPARE(lista.size(), 1);
        // Saving from the sheet also chooses the new audit, which is why the detail can be read
        // without clicking the row.
        QCOMPARE(v.elegida(), lista[0].id);
        QCOMPARE(lista[0].estado, Auditoria::Estado::borrador);
        QCOMPARE(lista[0].datos, QStringLiteral("Seguidores: 1200\nAlcance: 8000"));
        QPushButton* fila = v.fila(lista[0].id);
        QCOMPARE(fila->findChild<QLabel*>("tituloFila")->text(), QStringLiteral("Sin título"));
        QCOMPARE(fila->findChild<QLabel*>("marcaFila")->text(), QStringLiteral("Borrador"));
        QVERIFY(v.detalle());
        QVERIFY(v.detalle()->findChild<QPushButton*>("analizar"));
        capturar(&v, "auditorias-borrador");
        // Without a backend, analysing does nothing.
        v.detalle()->findChild<QPushButton*>("analizar")->click();
        asentar();
        // The click must leave the audit as a draft; a change to `analizando` here would have
        // nothing to bring it out of that state.
        QCOMPARE(e.store->auditoriasDelProyecto()[0].estado, Auditoria::Estado::borrador);

        // "Borrar" removes it without asking; the detail shows the placeholder.
        v.menuFila(lista[0].id)->findChild<QAction*>("borrarAuditoria")->trigger();
        asentar();
        QVERIFY(e.store->auditoriasDelProyecto().isEmpty());
        QVERIFY(v.vacia());
    }

    void eleccionAlAparecer() {
        Escenario e;
        e.vaciar();
        // The choice is made when the view appears, so both audits have to be in the store before
        // show(). The later one, five minutes ahead, is the one expected.
        e.store->guardarAuditoria(auditoria(e, "vieja", Auditoria::Estado::borrador, 0));
        e.store->guardarAuditoria(auditoria(e, "nueva", Auditoria::Estado::borrador, 5));
        Auditorias v(*e.store);
        v.show();
        asentar();
        QCOMPARE(v.elegida(), QStringLiteral("nueva"));
        // Shown while the list is empty: audits that arrive later are not chosen.
        Escenario f;
        f.vaciar();
        Auditorias w(*f.store);
        w.show();
        asentar();
        // Saved only after the empty view was shown, to tell the choice on appearing apart from an
        // ordinary refresh. The row does appear, but it takes a click to choose it.
        f.store->guardarAuditoria(auditoria(f, "x", Auditoria::Estado::borrador));
        asentar();
        QVERIFY(!w.elegida());
        QVERIFY(w.findChild<QWidget*>("sinElegir")->isVisible());
        w.fila("x")->click();
        asentar();
        QCOMPARE(w.elegida(), QStringLiteral("x"));
        QVERIFY(w.detalle());
    }

    void periodo_data() {
        QTest::addColumn<bool>("conDesde");
        QTest::addColumn<bool>("conHasta");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("ambas") << true << true << "Del 1 de febrero de 2026 al 28 de febrero de 2026";
        QTest::newRow("sin fin") << true << false << "Del 1 de febrero de 2026 al …";
        // An empty expected text stands for a hidden label, not for a visible label without text.
        QTest::newRow("sin ninguna") << false << false << "";
    }
    void periodo() {
        QFETCH(bool, conDesde);
        QFETCH(bool, conHasta);
        QFETCH(QString, esperado);
        Escenario e;
        e.vaciar();
        Auditoria a = auditoria(e, "a", Auditoria::Estado::borrador);
        if (!conDesde)
            a.desde.reset();
        if (!conHasta)
            a.hasta.reset();
        // The static function is checked first on the value; the widget built next shows whether
        // the label follows it.
        QCOMPARE(DetalleAuditoria::periodo(a), esperado);
        DetalleAuditoria d(*e.store, a);
        // isVisible() is false for a child while its window is hidden, so without show() the rows
        // with a period would fail.
        d.show();
        QCOMPARE(d.findChild<QLabel*>("periodo")->isVisible(), !esperado.isEmpty());
    }

    void datosPlegadosSobrevivenRecarga() {
        Escenario e;
        e.vaciar();
        Auditoria a = auditoria(e, "a", Auditoria::Estado::borrador);
        DetalleAuditoria d(*e.store, a);
        d.show();
        // The data starts folded and is opened by the button; that open state is what has to
        // survive the reload below.
        QVERIFY(!hijo<QLabel>(&d, "datosAuditoria")->isVisible());
        hijo<QToolButton>(&d, "verDatos")->click();
        QVERIFY(hijo<QLabel>(&d, "datosAuditoria")->isVisible());
        QCOMPARE(hijo<QLabel>(&d, "datosAuditoria")->text(), QStringLiteral("(sin datos)"));
        // The markup in the text is there on purpose: it must reach the label character for
        // character, and the plain text format makes it show as written instead of in bold.
        a.datos = QStringLiteral("línea 1\n<b>línea 2</b>");
        a.estado = Auditoria::Estado::analizando;
        // The same widget receives the changed audit, so text and state block must be renewed
        // while the unfolded data stays open. Moving to `analizando` also swaps the draft's block
        // for the waiting one.
        d.setAuditoria(a);
        asentar();
        QVERIFY(d.verDatos());
        QCOMPARE(hijo<QLabel>(&d, "datosAuditoria")->text(), a.datos);
        QCOMPARE(hijo<QLabel>(&d, "datosAuditoria")->textFormat(), Qt::PlainText);
        QVERIFY(d.findChild<QLabel*>("esperando"));
    }

    // Takes one audit through its states in the same open view. Each save reuses the id "a", so it
    // replaces the stored audit and the chosen detail has to follow. The local copy is altered
    // step by step, and fields left from an earlier state must be reset by hand.
    void bloquesDeEstado() {
        Escenario e;
        e.vaciar();
        Auditorias v(*e.store);
        v.resize(1100, 760);
        v.show();
        Auditoria a = auditoria(e, "a", Auditoria::Estado::analizando);
        a.datos = QStringLiteral("Seguidores: 1200");
        e.store->guardarAuditoria(a);
        // The view was shown while the list was empty, so the audit saved afterwards is not chosen
        // by itself; without this call there would be no detail to inspect.
        v.elegir("a");
        asentar();
        QVERIFY(v.fila("a")->findChild<QWidget*>("progreso")->isVisible());
        QCOMPARE(v.fila("a")->findChild<QLabel*>("marcaFila")->text(), QStringLiteral("Analizando…"));
        capturar(&v, "auditorias-analizando");

        a.estado = Auditoria::Estado::error;
        e.store->guardarAuditoria(a);
        asentar();
        // No error text has been set yet, so the general sentence stands in; once `error` holds a
        // message, that message takes its place.
        QCOMPARE(v.detalle()->findChild<QLabel*>("errorAuditoria")->text(),
                 QStringLiteral("No se pudo analizar"));
        QVERIFY(v.detalle()->findChild<QPushButton*>("reintentar"));
        a.error = QStringLiteral("La clave de Claude no es válida.");
        e.store->guardarAuditoria(a);
        asentar();
        QCOMPARE(v.detalle()->findChild<QLabel*>("errorAuditoria")->text(), *a.error);
        capturar(&v, "auditorias-error");

        // A result whose lists are empty shows the summary and "Volver a analizar" only.
        a.estado = Auditoria::Estado::lista;
        // The old failure is cleared along with the change of state, so the finished audit does
        // not carry a stale message.
        a.error.reset();
        a.resultado = resultado(false, false);
        e.store->guardarAuditoria(a);
        asentar();
        QVERIFY(v.detalle()->findChild<QLabel*>("resumen")->isVisible());
        QVERIFY(v.detalle()->findChildren<QLabel*>("tituloLista").isEmpty());
        QVERIFY(!v.detalle()->findChild<QLabel*>("tituloCambios"));
        QVERIFY(v.detalle()->findChild<QPushButton*>("volverAAnalizar"));
        // In `lista` without a result there is no state block content at all.
        a.resultado.reset();
        e.store->guardarAuditoria(a);
        asentar();
        QVERIFY(!v.detalle()->findChild<QPushButton*>("volverAAnalizar"));

        a.resultado = resultado(true, true);
        e.store->guardarAuditoria(a);
        asentar();
        // One heading for each filled list: what worked, what did not and the recommendations.
        // With empty lists the headings are not even created.
        QCOMPARE(v.detalle()->findChildren<QLabel*>("tituloLista").size(), 3);
        capturar(&v, "auditorias-resultado");
    }

    void cambiosPropuestos() {
        Escenario e;
        e.vaciar();
        Auditoria a = auditoria(e, "a", Auditoria::Estado::lista);
        a.resultado = resultado(true, true);
        // Saved before the view is shown, so it is chosen on appearing and its detail is available
        // without a click.
        e.store->guardarAuditoria(a);
        Auditorias v(*e.store);
        v.resize(1100, 900);
        v.show();
        asentar();
        QCOMPARE(v.elegida(), QStringLiteral("a"));
        // Finds the widget again on each call instead of keeping a pointer, since the detail can
        // be rebuilt after a save. The number is the position in `cambios_guia`.
        auto cambio = [&](int n) {
            return v.detalle()->findChild<CambioPropuesto*>(QStringLiteral("cambio%1").arg(n));
        };
        // The wording depends on whether the change carries a section id, not on whether that
        // section still exists: "no-existe" still reads as an update.
        QCOMPARE(cambio(0)->findChild<QLabel*>("tituloCambio")->text(), QStringLiteral("Actualizar «Tono»"));
        QCOMPARE(cambio(1)->findChild<QLabel*>("tituloCambio")->text(),
                 QStringLiteral("Nueva sección: Horarios"));
        QVERIFY(!hijo<Markdown>(cambio(1), "markdown")->isVisible());
        hijo<QPushButton>(cambio(1), "verCambio")->click();
        QCOMPARE(hijo<QPushButton>(cambio(1), "verCambio")->text(), QStringLiteral("Ocultar"));
        QVERIFY(hijo<Markdown>(cambio(1), "markdown")->isVisible());
        capturar(&v, "auditorias-cambio-previa");
        // The preview stays open across a reload of the same audit.
        e.store->guardarAuditoria(*std::find_if(e.store->guia().auditorias.begin(),
                                                e.store->guia().auditorias.end(),
                                                [](const Auditoria& x) { return x.id == "a"; }));
        asentar();
        // The audit was saved again with its stored content, so nothing but the reload could have
        // folded the preview.
        QVERIFY(cambio(1)->ver());

        // A change whose section is gone adds a new one at the end; applied, it shows "Aplicado".
        hijo<QPushButton>(cambio(0), "aplicarCambio")->click();
        asentar();
        const QList<SeccionGuia> secciones = e.store->seccionesDelProyecto();
        // The store held no sections, so a single one proves that the missing target was replaced
        // by a new section, with order 1.
        QCOMPARE(secciones.size(), 1);
        QCOMPARE(secciones[0].titulo, QStringLiteral("Tono"));
        QCOMPARE(secciones[0].orden, 1.0);
        // Once applied, the label takes the place of the button and the preview is gone, so the
        // same change cannot be applied twice from here.
        QVERIFY(cambio(0)->findChild<QLabel*>("aplicado"));
        QVERIFY(!cambio(0)->findChild<QPushButton*>(QStringLiteral("aplicarCambio")));
        QVERIFY(!cambio(0)->findChild<Markdown*>(QStringLiteral("markdown")));
        hijo<QPushButton>(cambio(1), "aplicarCambio")->click();
        asentar();
        // The second section goes after the first: order 1 is taken, so it gets 2. value(1)
        // returns a default section if there is none, which makes the comparison fail instead of
        // reading past the end of the list.
        QCOMPARE(e.store->seccionesDelProyecto().value(1).orden, 2.0);
        capturar(&v, "auditorias-aplicado");
    }
};

// Supplies a main() with the application object that widgets need, and runs the private slots in
// the order they are declared. The include that follows is required because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_MAIN(PruebaAuditorias)
#include "PruebaAuditorias.moc"
