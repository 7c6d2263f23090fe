/*
 * Qt Test suite that drives the window classes against a store and checks both directions: a
 * change in the store must show in the widgets, and a click in a widget must land in the store.
 * Small tests build one view over a store from Banco or Escenario; the last ones start a whole
 * VarovirIrarozApp, in demo mode or with a ServidorFalso whose pending calls are completed by
 * name. Store state is mostly compared straight after an action, while window state that needs the
 * event loop is read after asentar() or polled with the QTRY macros. Layout and colour are checked
 * on real geometry and on grabbed pixels, with captures taken along the way.
 */
#include "Banco.h"
#include "Capturas.h"
#include "Escenario.h"
#include "Hijo.h"
#include "Plataforma/vistas/Apariencia.h"
#include "ServidorFalso.h"
#include "SocialUI/inspector/Inspector.h"
#include "SocialUI/planificacion/Bandeja.h"
#include "SocialUI/planificacion/Calendario.h"
#include "SocialUI/planificacion/CeldaDia.h"
#include "SocialUI/planificacion/Mes.h"
#include "SocialUI/planificacion/NuevaPublicacion.h"
#include "SocialUI/planificacion/Tablero.h"
#include "SocialUI/planificacion/TarjetaPub.h"
#include "SocialUI/ventana/BarraLateral.h"
#include "SocialUI/ventana/MenuSecciones.h"
#include "SocialUI/ventana/Opciones.h"
#include "SocialUI/ventana/Principal.h"
#include "SocialUI/ventana/VistaRaiz.h"
#include "app/Delegado.h"
#include "app/VarovirIrarozApp.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolButton>

// Makes the enum known to Qt's metatype system, through which the data-driven tests below carry
// Lugar values in their rows. The macro has to stand outside the class and ahead of the first
// addColumn that uses the type.
Q_DECLARE_METATYPE(MenuSecciones::Lugar)

// The window: root view phases and alert, sidebar, section switcher, main window, new-card form, entry.
class PruebaVentana : public QObject {
    Q_OBJECT
    QTemporaryDir ajustes;

    static QString capturas() { return qEnvironmentVariable("PELMARO_CAPTURAS"); }
    static QPalette paletaOscura() { return Capturas::oscura(); }

private slots:
    // Qt Test runs this slot once, before the first test. setPath does not touch QSettings objects
    // that already exist, so both formats are redirected here, before any test builds one;
    // otherwise the tests would read and write the settings of the user who runs them.
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ajustes.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes.path());
        qputenv("PELMARO_CLAVE_PUBLICA", "clave-de-prueba");
        Simbolos::instalarTema();
    }

    // Wires a Store by hand, so that the root view can be watched from its loading page on. Errors
    // are then pushed into the store, and each way of closing the alert must clear them there.
    void raizSigueLaFaseYMuestraLaAlerta() {
        // Declaration order matters: objects die in reverse, so the view goes before the store it
        // watches, and the store before the server, clock and settings it was given.
        ServidorFalso servidor;
        RelojVirtual reloj;
        QSettings s(ajustes.filePath("raiz.ini"), QSettings::IniFormat);
        Store store(servidor, &reloj, &s);
        VistaRaiz raiz(store);
        raiz.resize(1000, 640);
        raiz.show();
        QCOMPARE(raiz.actual()->objectName(), "cargando");
        // The session request is still pending until this line answers it. An empty optional means
        // no saved session, so the phase moves from loading to the sign-in page.
        QVERIFY(servidor.completar("sesion", std::optional<QString>()));
        QCOMPARE(store.fase(), Store::Fase::acceso);
        QCOMPARE(raiz.actual()->objectName(), "vistaAcceso");

        store.setError(QStringLiteral("No se pudo guardar «A»: sin red"));
        // QTRY_VERIFY keeps running the event loop until the condition holds, so the test does not
        // depend on the alert appearing within the setError call itself.
        QTRY_VERIFY(raiz.alerta() && raiz.alerta()->isVisible());
        QCOMPARE(raiz.alerta()->informativeText(), "No se pudo guardar «A»: sin red");
        // The click must clear the store's error at once, hence the plain comparison next, while
        // the alert object may take a few turns of the loop to go.
        raiz.alerta()->findChild<QPushButton*>("alertaOK")->click();
        QCOMPARE(store.error(), std::nullopt);
        QTRY_VERIFY(!raiz.alerta());
        // An empty text is still an error.
        store.setError(QString());
        QTRY_VERIFY(raiz.alerta() && raiz.alerta()->isVisible());
        QCOMPARE(raiz.alerta()->informativeText(), QString());
        // reject() is the path of the Escape key. It has to clear the error just as the button
        // does, or the store would keep an error that nobody can see any more.
        raiz.alerta()->reject();
        QCOMPARE(store.error(), std::nullopt);
    }

    // Signing in with an empty DatosSocial separates "signed in" from "has something to show": the
    // phase becomes sinProyectos and the root view has a page of its own for it.
    void raizSinProyectosYLuegoLista() {
        Banco banco;
        VistaRaiz raiz(*banco.store);
        banco.entrar(DatosSocial{});
        QCOMPARE(banco.store->fase(), Store::Fase::sinProyectos);
        QCOMPARE(raiz.actual()->objectName(), "sinProyectos");
        // The first project turns the phase to the workspace.
        banco.store->crearProyecto(QStringLiteral("Primero"), QStringLiteral("star"), ColorProyecto::verde);
        // Nothing pumps events between creating the project and this check, so the page has to
        // change within the call that changes the phase.
        QCOMPARE(raiz.actual()->objectName(), "principal");
    }

    // Signed in while no keychain took the session: the window says once, in the run, that it will not be
    // remembered.
    void raizAvisaUnaVezSinLlavero_data() {
        // Qt Test pairs this function with the slot of the same name without _data and runs that
        // slot once per row. Two rows expect the notice, with and without projects, so it must not
        // depend on the workspace page being the one shown.
        QTest::addColumn<bool>("sinLlavero");
        QTest::addColumn<bool>("conProyectos");
        QTest::newRow("no keychain, workspace") << true << true;
        QTest::newRow("no keychain, no project yet") << true << false;
        QTest::newRow("keychain") << false << true;
    }
    // Keeps one VistaRaiz through two sign-ins: the first must warn, the second must not. The two
    // rows without a keychain run in the same process and each expects its own notice, so the
    // memory of having warned cannot be a process-wide static; it has to live in objects built
    // anew for each row.
    void raizAvisaUnaVezSinLlavero() {
        QFETCH(bool, sinLlavero);
        QFETCH(bool, conProyectos);
        Banco b;
        b.servidor.sinLlavero = sinLlavero;
        // Signing out goes through these calls. Listed as automatic they need no completar(),
        // which is why the sign-out further down can be checked as finished straight after it
        // starts.
        b.servidor.automaticas += {"quitarDispositivo", "cerrarSesion"};
        VistaRaiz raiz(*b.store);
        raiz.show();
        // Counts visible boxes rather than existing ones: a dismissed message box can remain a
        // child of the root view for a while, and it must not pass for a second notice.
        const auto avisos = [&raiz] {
            QList<QMessageBox*> r;
            for (QMessageBox* m : raiz.findChildren<QMessageBox*>(QStringLiteral("avisoLlavero")))
                if (m->isVisible())
                    r << m;
            return r;
        };
        QVERIFY(b.servidor.completar("sesion", std::optional<QString>()));
        QVERIFY(avisos().isEmpty()); // signed out: nothing to remember yet
        b.entrar(conProyectos ? datosBase() : DatosSocial{});
        QCOMPARE(avisos().size(), sinLlavero ? 1 : 0);
        // The keychain row ends here, since the checks below index avisos()[0] and its list is
        // empty.
        if (!sinLlavero)
            return;
        QCOMPARE(avisos()[0]->text(), QStringLiteral("Tu sesión no se recordará"));
        QVERIFY(
            avisos()[0]->informativeText().contains(QStringLiteral("tendrás que iniciar sesión otra vez")));
        avisos()[0]->findChild<QPushButton*>(QStringLiteral("avisoLlaveroOK"))->click();
        QVERIFY(avisos().isEmpty());

        // Back to the sign-in page and in again with the same root view: the workspace returns,
        // but the notice stays away.
        auto salida = correr(b.store->cerrarSesion());
        QVERIFY(salida.listo());
        QCOMPARE(raiz.actual()->objectName(), "vistaAcceso");
        b.entrar(datosBase());
        QCOMPARE(raiz.actual()->objectName(), "principal");
        QVERIFY(avisos().isEmpty());
    }

    // Escenario's store is in the workspace from the start, so no server call has to be completed
    // before the page is checked.
    void raizDemoMuestraElEspacioDeTrabajo() {
        Escenario e;
        VistaRaiz raiz(*e.store);
        QCOMPARE(raiz.actual()->objectName(), "principal");
        // A phase change does not close an open alert.
        e.store->setError(QStringLiteral("uno"));
        QTRY_VERIFY(raiz.alerta());
        e.store->setError(QStringLiteral("dos"));
        // With the alert already open, the second error replaces its text within the call: "uno"
        // gives way to "dos" with no wait for the event loop.
        QCOMPARE(raiz.alerta()->informativeText(), "dos");
    }

    // Covers what the sidebar reads from the store (order, badge, current row) and what it writes
    // back when a project is picked: the project, an emptied selection and the saved setting.
    void barraLateral() {
        Escenario e;
        // Taken before vaciar(), which adds a project and makes it current; afterwards
        // proyectoID() would give the new one.
        const QString otro = *e.store->proyectoID();
        const QString id = e.vaciar(QStringLiteral("Nuevo al final"));
        e.agregar({.titulo = "a"});
        e.agregar({.titulo = "b"});
        e.agregar({.titulo = "c", .estado = EstadoPub::publicado});
        BarraLateral barra(*e.store);
        QListWidget* lista = hijo<QListWidget>(&barra, "listaProyectos");
        // Three cards were added and one of them is publicado, so the badge is 2: published cards
        // do not count.
        QCOMPARE(BarraLateral::insignia(*e.store, id), 2);
        QCOMPARE(lista->item(lista->count() - 1)->text(), "Nuevo al final");
        QCOMPARE(lista->item(lista->count() - 1)->data(BarraLateral::kRolInsignia).toInt(), 2);
        QCOMPARE(lista->currentItem()->data(BarraLateral::kRolId).toString(), id);

        e.store->setSeleccion(QStringLiteral("c1"));
        // Calling the signal directly stands in for a click on the first row. The list does not
        // move its own current row for it, so the change of project can only come from the
        // sidebar's handler.
        lista->itemClicked(lista->item(0));
        QCOMPARE(e.store->proyectoID(), otro);
        QCOMPARE(e.store->seleccion(), std::nullopt);
        // The choice is written to the settings as well as to the store, under the key "proyecto".
        QCOMPARE(e.ajustes->value("proyecto").toString(), otro);
        // The current project reported again still clears the selection.
        e.store->setSeleccion(QStringLiteral("c1"));
        barra.elegir(otro);
        QCOMPARE(e.store->seleccion(), std::nullopt);
        // An emptied selection changes nothing.
        barra.elegir(std::nullopt);
        QCOMPARE(e.store->proyectoID(), otro);

        // The button only records which sheet is wanted; opening the sheet is the main window's
        // work, tested in principalHojas.
        barra.findChild<QToolButton*>("nuevoProyecto")->click();
        QCOMPARE(e.store->hoja(), Store::Hoja::nuevoProyecto);
    }

    void menuSeccionesActual_data() {
        // The switcher folds two store values, screen and view, into one place. The view decides
        // only on the posts screen: publicaciones with tablero gives tablero, but ideas with
        // tablero still gives ideas.
        QTest::addColumn<Pantalla>("pantalla");
        QTest::addColumn<VistaProyecto>("vista");
        QTest::addColumn<MenuSecciones::Lugar>("lugar");
        QTest::newRow("calendario") << Pantalla::publicaciones << VistaProyecto::calendario
                                    << MenuSecciones::Lugar::calendario;
        QTest::newRow("tablero") << Pantalla::publicaciones << VistaProyecto::tablero
                                 << MenuSecciones::Lugar::tablero;
        QTest::newRow("ideas sobre tablero")
            << Pantalla::ideas << VistaProyecto::tablero << MenuSecciones::Lugar::ideas;
        QTest::newRow("guía") << Pantalla::guia << VistaProyecto::calendario << MenuSecciones::Lugar::guia;
        QTest::newRow("auditorías") << Pantalla::auditorias << VistaProyecto::tablero
                                    << MenuSecciones::Lugar::auditorias;
    }
    void menuSeccionesActual() {
        QFETCH(Pantalla, pantalla);
        QFETCH(VistaProyecto, vista);
        QFETCH(MenuSecciones::Lugar, lugar);
        QCOMPARE(MenuSecciones::actual(pantalla, vista), lugar);
    }

    // Follows the switcher both ways: clicks write screen and view to the store, and changes made
    // in the store move the title and the pill.
    void menuSeccionesIr() {
        Escenario e;
        MenuSecciones m(*e.store);
        // A fixed size, checked again in the narrow-window test, where the toolbar has the least
        // room for it.
        QCOMPARE(m.size(), QSize(302, 34));
        e.store->setVista(VistaProyecto::tablero);
        // Going to the guide changes the screen alone. The view stays on the board, so a later
        // return to the posts finds it as it was left.
        m.boton(MenuSecciones::Lugar::guia)->click();
        QCOMPARE(e.store->pantalla(), Pantalla::guia);
        QCOMPARE(e.store->vista(), VistaProyecto::tablero);
        // Calendar and board are views of the posts screen, so this one click has to set both
        // values.
        m.boton(MenuSecciones::Lugar::calendario)->click();
        QCOMPARE(e.store->pantalla(), Pantalla::publicaciones);
        QCOMPARE(e.store->vista(), VistaProyecto::calendario);
        QCOMPARE(m.actual(), MenuSecciones::Lugar::calendario);
        // Only the current place shows its title.
        QCOMPARE(m.boton(MenuSecciones::Lugar::calendario)->text(), "Calendario");
        QCOMPARE(m.boton(MenuSecciones::Lugar::tablero)->text(), QString());
        // A place that is not current shrinks to its icon, 36 px wide with an empty text.
        QCOMPARE(m.boton(MenuSecciones::Lugar::tablero)->width(), 36);

        // The spies are created after the clicks above, so they count only the signals of the next
        // call. Asking for the place already shown must emit neither, giving 0 + 0.
        QSignalSpy pantalla(e.store.get(), &Store::pantallaCambiada);
        QSignalSpy vista(e.store.get(), &Store::vistaCambiada);
        m.ir(MenuSecciones::Lugar::calendario);
        QCOMPARE(pantalla.count() + vista.count(), 0);
        // The highlight follows the store whoever changes it.
        e.store->setVista(VistaProyecto::tablero);
        QCOMPARE(m.boton(MenuSecciones::Lugar::tablero)->text(), "Tablero");
        // The title is compared at once but the pill is polled, because its rectangle may reach
        // the button's geometry later than the store's change.
        QTRY_COMPARE(m.pastilla(), QRectF(m.boton(MenuSecciones::Lugar::tablero)->geometry()));
        // The text lookup is exact, capitals included: an unknown spelling gives nullopt and no
        // nearest match.
        QCOMPARE(MenuSecciones::lugarDesdeTexto("guia"), MenuSecciones::Lugar::guia);
        QCOMPARE(MenuSecciones::lugarDesdeTexto("Guia"), std::nullopt);
    }

    // The current place's icon and title sit in the middle of the pill, in the accent colour.
    void menuSeccionesPastillaCentrada_data() {
        QTest::addColumn<MenuSecciones::Lugar>("lugar");
        QTest::newRow("guía") << MenuSecciones::Lugar::guia;
        QTest::newRow("auditorías") << MenuSecciones::Lugar::auditorias;
        QTest::newRow("calendario") << MenuSecciones::Lugar::calendario;
    }

    // Measures the drawing instead of the layout: grabs the switcher, finds the first and last
    // columns of the pill that differ clearly from its background, and compares the free space on
    // each side. The same scan keeps the most saturated pixel to test the ink colour.
    void menuSeccionesPastillaCentrada() {
        QFETCH(MenuSecciones::Lugar, lugar);
        Escenario e;
        MenuSecciones m(*e.store);
        m.ir(lugar);
        // The grab must wait until the pill has settled on the button; a picture taken while it is
        // still moving would measure the wrong area.
        QTRY_COMPARE(m.pastilla(), QRectF(m.boton(lugar)->geometry()));
        const QImage img = m.grab().toImage();
        // Widget coordinates are logical while the grabbed image is in device pixels. At a ratio
        // of 2, px(10, 5) reads the image at (20, 10); without the factor, high-density screens
        // would sample the wrong place.
        const qreal escala = img.devicePixelRatio();
        const QRect pastilla = m.pastilla().toRect();
        const auto px = [&](int x, int y) { return img.pixelColor(QPoint(x, y) * escala); };
        // The background is sampled in the middle of the pill, 2 px below its top edge, above the
        // rows the scan below reads.
        const QColor fondo = px(pastilla.center().x(), pastilla.top() + 2);
        // Sum of the three channel differences, from 0 for equal colours to 765 for black against
        // white.
        const auto distancia = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        // The bounds start crossed over, first at the right edge and last at the left. If no pixel
        // qualifies they stay crossed, and the check after the loop reports an empty pill instead
        // of a false margin.
        int primera = pastilla.right();
        int ultima = pastilla.left();
        QColor masViva = fondo;
        for (int x = pastilla.left(); x <= pastilla.right(); ++x) {
            // Leaves out 4 px at the top and bottom, so the pill's own border rows are not taken
            // for icon or title.
            for (int y = pastilla.top() + 4; y <= pastilla.bottom() - 4; ++y) {
                const QColor c = px(x, y);
                // The limit drops faint differences such as soft glyph edges: 29 on each channel
                // adds up to 87 and is skipped, 30 on each gives 90 and counts.
                if (distancia(c, fondo) < 90)
                    continue;
                primera = std::min(primera, x);
                ultima = std::max(ultima, x);
                // Smoothed edge pixels are blends of ink and background, so the most saturated
                // pixel is the best sample of the ink itself.
                if (c.hsvSaturation() > masViva.hsvSaturation())
                    masViva = c;
            }
        }
        QVERIFY2(ultima > primera, "nothing drawn in the pill");
        // Example: in a pill spanning 0 to 99 with ink from 12 to 84, the margins are 12 and 15;
        // they differ by 3, within the 5 px allowed.
        const int antes = primera - pastilla.left();
        const int despues = pastilla.right() - ultima;
        QVERIFY2(std::abs(antes - despues) <= 5,
                 qPrintable(
                     QStringLiteral("%1 px before the icon, %2 px after the title").arg(antes).arg(despues)));
        const QColor acento = Apariencia::color(Apariencia::Color::acento);
        // Saturation is tested together with hue because a grey has no meaningful hue (Qt reports
        // -1). The hue may differ from the accent by 20 degrees, which leaves room for smoothing.
        QVERIFY2(
            masViva.hsvSaturation() > 80 && std::abs(masViva.hsvHue() - acento.hsvHue()) <= 20,
            qPrintable(QStringLiteral("title drawn in %1, accent is %2").arg(masViva.name(), acento.name())));
    }

    // Walks the main window through screens, views, selection and a missing project by changing
    // only the store. After each such change, the window is read once asentar() has run.
    void principalSigueAlStore() {
        Escenario e;
        Principal p(*e.store);
        p.resize(1360, 800);
        p.show();
        const auto proyecto = Principal::proyectoActual(*e.store);
        QVERIFY(proyecto);
        QCOMPARE(Principal::titulo(*e.store), proyecto->nombre);
        QCOMPARE(p.detalleMostrado(), Principal::Detalle::calendario);
        QVERIFY(qobject_cast<Calendario*>(p.vistaDetalle()));

        // View and screen change together before the window is read. The guide wins for now, and
        // the board chosen here has to appear once the posts screen returns.
        e.store->setVista(VistaProyecto::tablero);
        e.store->setPantalla(Pantalla::guia);
        asentar();
        QCOMPARE(p.detalleMostrado(), Principal::Detalle::guia);
        QVERIFY(!hijo<QPushButton>(&p, "nuevaPublicacionBoton")->isVisible());
        e.store->setPantalla(Pantalla::publicaciones);
        asentar();
        QCOMPARE(p.detalleMostrado(), Principal::Detalle::tablero);

        // A selected card shows the inspector on the posts screen only; the selection survives elsewhere.
        const QString tarjeta = e.store->publicacionesDelProyecto().first().id;
        e.store->setSeleccion(tarjeta);
        asentar();
        QVERIFY(p.inspector() && p.inspector()->isVisible());
        // QPointer becomes null when its widget is destroyed. That lets the check further down
        // prove that the old panel was deleted, where a plain pointer would dangle.
        QPointer<QWidget> primero = p.inspector();
        e.store->setPantalla(Pantalla::ideas);
        asentar();
        QVERIFY(!hijo<QWidget>(&p, "columnaInspector")->isVisible());
        QCOMPARE(e.store->seleccion(), tarjeta);
        // Back on the posts screen the panel is a new one, so it starts from the tab rule again.
        e.store->setPantalla(Pantalla::publicaciones);
        asentar();
        QVERIFY(primero.isNull());
        QVERIFY(qobject_cast<Inspector*>(p.inspector()));
        QVERIFY(p.inspector()->isVisible());
        // Collapsing the column drops the selection.
        hijo<QSplitter>(&p, "divisor")->setSizes({230, 1130, 0});
        // setSizes() does not emit splitterMoved, which Qt sends when a handle is dragged, so the
        // signal is emitted by hand. The arguments match the sizes just set: position 230 + 1130 =
        // 1360, and handle 2 stands before the third column.
        emit hijo<QSplitter>(&p, "divisor")->splitterMoved(1360, 2);
        QCOMPARE(e.store->seleccion(), std::nullopt);

        // No current project: empty state, switcher disabled, new-card button disabled; a selected card of
        // any project still opens the inspector.
        e.store->setProyectoID(QStringLiteral("ninguno"));
        e.store->setSeleccion(tarjeta);
        asentar();
        QCOMPARE(p.detalleMostrado(), Principal::Detalle::vacio);
        QCOMPARE(Principal::titulo(*e.store), "Pelmaro Social");
        QVERIFY(!hijo<MenuSecciones>(&p, "menuSecciones")->isEnabled());
        QVERIFY(hijo<QPushButton>(&p, "nuevaPublicacionBoton")->isVisible() &&
                !hijo<QPushButton>(&p, "nuevaPublicacionBoton")->isEnabled());
        QVERIFY(p.inspector()->isVisible());
    }

    // Two store values open sheets: nueva() holds a prepared card for the new-card form, and
    // hoja() names one of the fixed sheets. Cancelling clears the value in the store, so window
    // and store cannot disagree about what is open.
    void principalHojas() {
        Escenario e;
        Principal p(*e.store);
        p.show();
        hijo<QPushButton>(&p, "nuevaPublicacionBoton")->click();
        // The click has already filled the store here; the sheet itself is looked for only after
        // asentar().
        QVERIFY(e.store->nueva());
        QCOMPARE(e.store->nueva()->estado, EstadoPub::idea);
        asentar();
        auto* hoja = qobject_cast<NuevaPublicacion*>(p.hojaAbierta());
        QVERIFY(hoja);
        hoja->findChild<QPushButton*>("cancelar")->click();
        QCOMPARE(e.store->nueva(), std::nullopt);

        e.store->setHoja(Store::Hoja::nuevoProyecto);
        asentar();
        QVERIFY(p.hojaAbierta());
        QCOMPARE(p.hojaAbierta()->objectName(), "hoja_nuevoProyecto");
        p.hojaAbierta()->findChild<QPushButton*>("cancelar")->click();
        QCOMPARE(e.store->hoja(), std::nullopt);
        // Cleared or replaced elsewhere, the sheet follows.
        e.store->setHoja(Store::Hoja::equipo);
        asentar();
        QCOMPARE(p.hojaAbierta()->objectName(), "hoja_equipo");
        // Swapping sheets makes the team sheet go away. Its closing must not write nullopt back as
        // the cancel button does, or the new request would be lost; that is why hoja() is checked
        // again afterwards.
        e.store->setHoja(Store::Hoja::perfil);
        asentar();
        QCOMPARE(p.hojaAbierta()->objectName(), "hoja_perfil");
        QCOMPARE(e.store->hoja(), Store::Hoja::perfil);
        e.store->setHoja(std::nullopt);
        asentar();
        QVERIFY(!p.hojaAbierta());
    }

    // The form edits a draft of its own, read through borrador(), and the store's list stays empty
    // until the save button is clicked. The test fills the form step by step and then compares the
    // stored card.
    void nuevaPublicacion() {
        Escenario e;
        e.vaciar();
        e.store->nuevaPublicacion(EstadoPub::idea, std::nullopt);
        // A copy of the prepared card, kept because the saved card must have the same id and end
        // up selected.
        const Publicacion preparada = *e.store->nueva();
        NuevaPublicacion f(*e.store, preparada);
        auto* conFecha = f.findChild<QCheckBox*>("conFecha");
        auto* guardar = f.findChild<QPushButton*>("guardar");
        QVERIFY(!conFecha->isChecked());
        // The form has not been shown yet, so isVisible() would be false for every child.
        // isVisibleTo() tells whether the field would show together with the form.
        QVERIFY(!f.findChild<QDateTimeEdit*>("fecha")->isVisibleTo(&f));
        conFecha->click();
        // Ticking the box puts a default date and time into the draft, and unticking must bring it
        // back to nullopt instead of leaving a hidden date.
        QCOMPARE(f.borrador().fechaSalida, QDateTime(QDate(2026, 3, 11), QTime(18, 0)));
        conFecha->click();
        QCOMPARE(f.borrador().fechaSalida, std::nullopt);

        QVERIFY(!guardar->isEnabled());
        f.findChild<QLineEdit*>("titulo")->insert(" \t ");
        QVERIFY(!guardar->isEnabled());
        // Return in the title field is a second way to save, so it has to respect the same
        // blank-title rule as the disabled button: no card may be created.
        QTest::keyClick(f.findChild<QLineEdit*>("titulo"), Qt::Key_Return);
        QCOMPARE(e.store->publicacionesDelProyecto().size(), 0);
        // Typed after the blanks already in the field, so the whole title becomes " \t Regalo ".
        // The stored card keeps it exactly: blanks count for the rule but are not trimmed on
        // saving.
        QTest::keyClicks(f.findChild<QLineEdit*>("titulo"), "Regalo ");
        QVERIFY(guardar->isEnabled());
        auto* estado = f.findChild<QComboBox*>("estado");
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so it is emitted by hand. Using the enum's number as the index requires the list
        // to follow the order of EstadoPub.
        estado->setCurrentIndex(int(EstadoPub::aprobado));
        emit estado->activated(int(EstadoPub::aprobado));
        // The request field grows with its text from three lines to six, wrapped lines included.
        auto* pedido = f.findChild<QPlainTextEdit*>("pedido");
        QVERIFY(pedido);
        f.show();
        asentar();
        // Heights are compared as the empty field's height plus whole lines, so the test holds for
        // whatever font is in use.
        const int linea = pedido->fontMetrics().lineSpacing();
        const int tres = pedido->height();
        pedido->setPlainText("uno\ndos\ntres\ncuatro");
        QCOMPARE(pedido->height(), tres + linea);
        // 60 words of 8 characters make one paragraph of 480 characters that wraps past six lines.
        // The height must stop at three lines above the minimum, and the field must still lie
        // inside the form.
        pedido->setPlainText(QString("palabra ").repeated(60));
        QCOMPARE(pedido->height(), tres + 3 * linea);
        QVERIFY(f.rect().contains(pedido->geometry()));
        capturar(&f, "nueva-publicacion-pedido-largo");
        // Two lines bring the field back to its three-line minimum: it shrinks again, but not
        // below that.
        pedido->setPlainText("uno\ndos");
        QCOMPARE(pedido->height(), tres);
        pedido->setPlainText(QString());
        pedido->insertPlainText("Contar por qué");
        capturar(&f, "nueva-publicacion");
        guardar->click();
        const auto creadas = e.store->publicacionesDelProyecto();
        QCOMPARE(creadas.size(), 1);
        QCOMPARE(creadas[0].titulo, " \t Regalo ");
        QCOMPARE(creadas[0].estado, EstadoPub::aprobado);
        QCOMPARE(creadas[0].pedido, "Contar por qué");
        QCOMPARE(creadas[0].id, preparada.id);
        QCOMPARE(e.store->seleccion(), preparada.id);
        // The blank check goes beyond ASCII: a no-break space and an em space alone cannot be
        // saved. A line break alone is accepted as a title.
        QVERIFY(!NuevaPublicacion::puedeGuardar("\u00a0\u2003"));
        QVERIFY(NuevaPublicacion::puedeGuardar("\n"));

        // A card prepared with a date opens with it.
        Publicacion conDia = preparada;
        conDia.fechaSalida = QDateTime(QDate(2026, 4, 2), QTime(18, 0));
        NuevaPublicacion g(*e.store, conDia);
        QVERIFY(g.findChild<QCheckBox*>("conFecha")->isChecked());
        QCOMPARE(g.findChild<QDateTimeEdit*>("fecha")->dateTime(), *conDia.fechaSalida);
    }

    // A notification payload becomes a map of strings: 42 turns into "42", 1.5 into "1.5", unknown
    // keys are kept, and an invalid value is dropped instead of becoming an empty string. Readers
    // can therefore tell a missing id by the missing key.
    void delegado() {
        const QVariantMap payload{
            {"proyecto", 42}, {"publicacion", QVariant()}, {"otro", "x"}, {"real", 1.5}};
        const auto datos = Delegado::datosDe(payload);
        QCOMPARE(datos.value("proyecto"), "42");
        QVERIFY(!datos.contains("publicacion"));
        QCOMPARE(datos.value("otro"), "x");
        QCOMPARE(datos.value("real"), "1.5");
        QCOMPARE(Delegado::presentacion(), Delegado::banner | Delegado::lista | Delegado::sonido);
    }

    // "--sel=" with nothing after it gives a selection that exists but is empty, which differs
    // from nullopt. It matches no card, so seleccionada() must find none.
    void seleccionVaciaNoEsNinguna() {
        VarovirIrarozApp app({"pelmaro-social", "--demo", "--sel=", "--pantalla=auditorias"}, nullptr);
        QCOMPARE(app.store().seleccion(), QString());
        QCOMPARE(app.store().pantalla(), Pantalla::auditorias);
        QVERIFY(!Principal::seleccionada(app.store()));
    }

    // The window's title is the current project's from the first moment, and follows a rename.
    void tituloDesdeElArranque() {
        VarovirIrarozApp app({"pelmaro-social", "--demo"}, nullptr);
        const auto proyecto = Principal::proyectoActual(app.store());
        QVERIFY(proyecto);
        // Read with neither mostrar() nor asentar() before it, so the title has to be set while
        // the application is being built.
        QCOMPARE(app.ventana()->windowTitle(), proyecto->nombre);
        // The copy keeps the project's id, so saving it changes the existing project and the title
        // has to follow.
        Proyecto renombrado = *proyecto;
        renombrado.nombre = QStringLiteral("Otro nombre");
        app.store().guardarProyecto(renombrado);
        asentar();
        QCOMPARE(app.ventana()->windowTitle(), "Otro nombre");
    }

    // A notification that opened the application waits for the first sign-in, then opens what it names;
    // a payload that is no JSON object is ignored.
    void notificacionAlArrancar() {
        // The first text is valid JSON but an array, the second does not parse at all. Both must
        // leave the option unset.
        QCOMPARE(Opciones::leer({"app", "--notificacion=[1]"}).notificacion, std::nullopt);
        QCOMPARE(Opciones::leer({"app", "--notificacion={roto"}).notificacion, std::nullopt);
        // The unique_ptr passed below takes ownership. The raw pointer is kept only to steer the
        // fake server, and is valid while the application holds it.
        auto* falso = new ServidorFalso;
        // The listening calls answer by themselves, which leaves the two loads as the steps the
        // test completes by hand.
        falso->automaticas = {"escucharSocial", "escucharGuia"};
        VarovirIrarozApp app({"pelmaro-social", R"(--notificacion={"proyecto":"p2","publicacion":"b"})"},
                             std::unique_ptr<Servidor>(falso));
        DatosSocial d = datosBase();
        d.proyectos.append(Proyecto{.id = "p2", .nombre = "Dos", .simbolo = "star", .orden = 2});
        // Moves the second card to the new project, so that opening the notification has to change
        // the project as well as the selection.
        d.publicaciones[1].proyectoID = "p2";
        auto entrada = correr(app.store().entrar("ana"));
        QVERIFY(falso->completar("cargarSocial", d));
        QVERIFY(falso->completar("cargarGuia", DatosGuia{}));
        QVERIFY(entrada.listo());
        // Sign-in is finished and the usual first project is current: the notification has not
        // been opened yet.
        QCOMPARE(app.store().proyectoID(), std::optional<QString>("p1"));
        // The payload goes out on the next turn and reloads before opening.
        QTRY_COMPARE(falso->pendientesDe("cargarSocial"), 1);
        // The second round of loads belongs to the notification. Project and card change only once
        // both are answered, and are then compared with no further wait.
        QVERIFY(falso->completar("cargarSocial", d));
        QVERIFY(falso->completar("cargarGuia", DatosGuia{}));
        QCOMPARE(app.store().proyectoID(), std::optional<QString>("p2"));
        QCOMPARE(app.store().seleccion(), std::optional<QString>("b"));
    }

    // Starts the demo application with several options, runs its menu actions by name and takes a
    // capture at each stop.
    void aplicacionYCapturas() {
        VarovirIrarozApp app({"pelmaro-social", "--demo", "--tablero", "--perfil", "--equipo"}, nullptr);
        QCOMPARE(app.store().vista(), VistaProyecto::tablero);
        // Both sheet options are given; only one sheet can be open, and the profile wins over the
        // team.
        QCOMPARE(app.store().hoja(), Store::Hoja::perfil);
        // The window's icon is the drawn one, at the desktop's sizes.
        QVERIFY(app.ventana()->windowIcon().availableSizes().contains(QSize(512, 512)));
        auto* principal = qobject_cast<Principal*>(app.raiz()->actual());
        QVERIFY(principal && principal->hojaAbierta());
        QCOMPARE(principal->hojaAbierta()->objectName(), "hoja_perfil");
        // Closes the profile sheet so that it does not stand over the window in the captures that
        // follow.
        app.store().setHoja(std::nullopt);
        QMainWindow* w = app.ventana();
        QCOMPARE(w->size(), QSize(1360, 840));
        QCOMPARE(app.raiz()->minimumSize(), QSize(1000, 640));
        // A default QSettings reads from the temporary folder set in initTestCase, so the language
        // found here was written during this run.
        QCOMPARE(QSettings().value("AppleLanguages").toStringList(), QStringList{"es_MX"});
        app.mostrar();
        asentar();
        QCOMPARE(w->windowTitle(), Principal::titulo(app.store()));
        capturar(w, "tablero");

        // The order of the rows is part of the test. Ideas, guide and audits leave the view alone
        // and expect the board still set from before; only the last row switches to the calendar.
        // Moved further up, that row would make the later ones fail.
        const QList<std::tuple<QString, Pantalla, VistaProyecto, QString>> comandos = {
            {"verIdeas", Pantalla::ideas, VistaProyecto::tablero, "seccion-ideas"},
            {"verTablero", Pantalla::publicaciones, VistaProyecto::tablero, "seccion-tablero"},
            {"verGuia", Pantalla::guia, VistaProyecto::tablero, "seccion-guia"},
            {"verAuditorias", Pantalla::auditorias, VistaProyecto::tablero, "seccion-auditorias"},
            {"verCalendario", Pantalla::publicaciones, VistaProyecto::calendario, "calendario"},
        };
        for (const auto& [accion, pantalla, vista, captura] : comandos) {
            QAction* a = app.accion(accion);
            QVERIFY2(a, qPrintable(accion));
            a->trigger();
            QCOMPARE(app.store().pantalla(), pantalla);
            QCOMPARE(app.store().vista(), vista);
            asentar();
            capturar(w, captura);
        }
        QCOMPARE(app.accion("verCalendario")->shortcut(), QKeySequence("Ctrl+1"));
        QCOMPARE(app.accion("actualizar")->shortcut(), QKeySequence("Ctrl+R"));
        app.accion("actualizar")->trigger(); // the demo store has no backend: nothing changes

        // A selected card with its inspector column.
        const auto pubs = app.store().publicacionesDelProyecto();
        // Picks the first card with a date and shows its month before selecting it, so that the
        // calendar in the capture contains the card. If no card had a date, nothing would be
        // selected.
        for (const Publicacion& p : pubs)
            if (p.fechaSalida) {
                app.store().setMes(p.fechaSalida->date().startOfDay());
                app.store().setSeleccion(p.id);
                break;
            }
        asentar();
        capturar(w, "tarjeta-seleccionada");
        app.store().setSeleccion(std::nullopt);
        app.store().nuevaPublicacion(EstadoPub::idea, std::nullopt);
        asentar();
        QVERIFY(principal->hojaAbierta());
        capturarConHoja(w, principal->hojaAbierta(), "nueva-publicacion-ventana");
    }

    // Emoji show in colour wherever text does: the sidebar's project name, full and compact tiles, and the
    // new-card form. The only green on these screens is the tree's.
    void emojiEnColor_data() {
        QTest::addColumn<QString>("donde");
        QTest::newRow("tablero") << "tablero";
        QTest::newRow("calendario") << "calendario";
        QTest::newRow("formulario") << "formulario";
    }
    // Looks for green pixels in a grab of the window or the form. An emoji drawn as a plain
    // one-colour glyph takes the text's colour and gives no green, so a count of 20 or more shows
    // that the colour font was used.
    void emojiEnColor() {
        QFETCH(QString, donde);
        Escenario e;
        e.vaciar(QStringLiteral("Navidad 🎄"));
        e.agregar(
            {.titulo = "Árbol 🎄", .redes = {}, .fechaSalida = QDateTime(QDate(2026, 3, 12), QTime(9, 0))});
        Principal p(*e.store);
        p.resize(1360, 800);
        if (donde == "tablero")
            e.store->setVista(VistaProyecto::tablero);
        p.show();
        asentar();
        QWidget* w = &p;
        // For this row the sheet is grabbed instead of the window, so the names behind it cannot
        // supply the green.
        if (donde == "formulario") {
            e.store->nuevaPublicacion(EstadoPub::idea, std::nullopt);
            asentar();
            w = p.hojaAbierta();
            QVERIFY(w);
            auto* titulo = w->findChild<QLineEdit*>("titulo");
            auto* pedido = w->findChild<QPlainTextEdit*>("pedido");
            QVERIFY(titulo && pedido);
            titulo->setText(QStringLiteral("Regalo 🎄"));
            pedido->setPlainText(QStringLiteral("Algo con ✨ y 🎁"));
        }
        asentar();
        const QImage img = w->grab().toImage();
        int verdes = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Green here is an HSL hue from 90 to 160 with saturation above 80. The saturation
                // limit keeps out greyish pixels, whose hue says little.
                verdes += c.hslHue() >= 90 && c.hslHue() <= 160 && c.hslSaturation() > 80 ? 1 : 0;
            }
        // Taken before the check, because a failing QVERIFY2 leaves the function and there would
        // be no picture of the failing case.
        capturar(w, "emoji-" + donde);
        // One tree per text: the project's name and the card's title, or the form's title.
        QVERIFY2(verdes >= 20, qPrintable(QString::number(verdes)));
    }

    // The narrowest windows with the sidebar, the tray and the inspector column open: on the demo's own card,
    // and on a card that fills every part of the inspector (every network, long names, four notes with their
    // badges, the details open), light and dark.
    void ventanaEstrecha_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("alto");
        QTest::addColumn<bool>("llena");
        QTest::addColumn<bool>("oscuro");
        // Four demo widths, plus two sizes in two palettes for the filled card, make eight rows.
        // The bool prints as 0 or 1 in the row name.
        for (int ancho : {1000, 1060, 1120, 1180})
            QTest::addRow("%d demo", ancho) << ancho << 640 << false << false;
        for (bool oscuro : {false, true}) {
            QTest::addRow("1000 llena %d", oscuro) << 1000 << 640 << true << oscuro;
            QTest::addRow("1440 llena %d", oscuro) << 1440 << 900 << true << oscuro;
        }
    }
    // Opens the application with a dated card selected, sets the size and then checks from the
    // outside in: columns, inspector contents, switcher and button, month grid, tray, and at last
    // the toolbar over the board.
    void ventanaEstrecha() {
        QFETCH(int, ancho);
        QFETCH(int, alto);
        QFETCH(bool, llena);
        QFETCH(bool, oscuro);
        // The palette belongs to the whole application and outlives this row, so it is kept here
        // and put back in the last statement.
        const QPalette antes = QApplication::palette();
        VarovirIrarozApp app({"pelmaro-social", "--demo"}, nullptr);
        Store& store = app.store();
        QMainWindow* w = app.ventana();
        // A dated card of the month shown, selected: its inspector column opens.
        std::optional<Publicacion> elegida;
        // Keeps the first dated card; once one is found the condition skips the rest.
        for (const Publicacion& p : store.publicacionesDelProyecto())
            if (p.fechaSalida && !elegida)
                elegida = p;
        QVERIFY(elegida);
        // Runs before the card is selected, so the inspector opens on the filled card. The
        // returned copy keeps its id and date, which the next lines use.
        if (llena)
            elegida = llenar(store, *elegida);
        store.setMes(
            QDate(elegida->fechaSalida->date().year(), elegida->fechaSalida->date().month(), 1).startOfDay());
        store.setSeleccion(elegida->id);
        app.mostrar();
        w->resize(ancho, alto);
        asentar();
        // The system turns dark while the window is open: everything drawn follows.
        if (oscuro) {
            // Set after the window is shown, so this tests the change of palette in living widgets
            // and not just their creation in the dark.
            QApplication::setPalette(paletaOscura());
            asentar();
        }
        auto* principal = qobject_cast<Principal*>(app.raiz()->actual());
        QVERIFY(principal);
        if (oscuro) {
            // Light text and light symbols: what was made in the light palette is made again.
            auto claro = [](const QColor& c) { return c.lightness() > 160; };
            QVERIFY(claro(hijo<QLabel>(principal, "nombreCuenta")->palette().color(QPalette::WindowText)));
            QVERIFY(claro(
                principal->inspector()->findChild<QWidget*>("titulo")->palette().color(QPalette::Text)));
            for (MenuSecciones::Lugar l : MenuSecciones::lugares()) {
                const QImage icono = hijo<MenuSecciones>(principal, "menuSecciones")
                                         ->boton(l)
                                         ->icon()
                                         .pixmap(16, 16)
                                         .toImage()
                                         .convertToFormat(QImage::Format_ARGB32);
                // Averages the lightness of the icon's mostly opaque pixels only, because
                // transparent ones hold no visible colour and would distort the mean. 40 pixels
                // adding up to 8000 give 200, above the limit of 160. Checking n first also avoids
                // dividing by zero for an empty icon.
                qint64 suma = 0, n = 0;
                for (int y = 0; y < icono.height(); ++y)
                    for (int x = 0; x < icono.width(); ++x)
                        if (qAlpha(icono.pixel(x, y)) > 127) {
                            suma += QColor(icono.pixel(x, y)).lightness();
                            ++n;
                        }
                QVERIFY2(n > 0 && suma / n > 160, qPrintable(QString::number(int(l))));
            }
        }
        QVERIFY(principal);
        // Qt does not shrink a window below its minimum size. If the contents demanded more than
        // this width, the resize would stop early, and this line would show it.
        QCOMPARE(w->width(), ancho);
        // Builds names such as estrecha-1000-llena-oscuro, so no row overwrites the capture of
        // another.
        const QString nombre = QStringLiteral("estrecha-%1%2%3")
                                   .arg(ancho)
                                   .arg(llena ? "-llena" : "")
                                   .arg(oscuro ? "-oscuro" : "");
        capturar(w, nombre);

        // Every column whole and inside the window.
        const QList<int> columnas = hijo<QSplitter>(principal, "divisor")->sizes();
        QCOMPARE(columnas.size(), 3);
        QVERIFY2(columnas[0] >= 200, qPrintable(QString::number(columnas[0])));
        QVERIFY2(columnas[2] >= 340, qPrintable(QString::number(columnas[2])));
        const QRect ventana = w->rect();
        // Converts a widget's rectangle to window coordinates, so that widgets with different
        // parents can be compared with each other.
        auto enVentana = [w](QWidget* x) { return QRect(x->mapTo(w, QPoint(0, 0)), x->size()); };
        QVERIFY(principal->inspector());
        QVERIFY(ventana.contains(enVentana(principal->inspector()->parentWidget())));
        // The inspector's content fits its column: it scrolls down, never sideways.
        auto* cuerpo = principal->inspector()->findChild<QScrollArea*>("desplazableInspector");
        QVERIFY(cuerpo);
        // A maximum of 0 means the contents are no wider than the viewport, so there is nothing to
        // scroll to.
        QCOMPARE(cuerpo->horizontalScrollBar()->maximum(), 0);
        // Every control of the panel stands inside the column: the networks, the tabs, the notes' badges.
        const int anchoVisto = cuerpo->viewport()->width();
        for (QWidget* x : cuerpo->widget()->findChildren<QWidget*>()) {
            // Hidden or zero-width children take no room in the column, and their stored positions
            // prove nothing.
            if (!x->isVisibleTo(cuerpo->widget()) || x->width() == 0)
                continue;
            // The right edge in the viewport's coordinates: a control at x = 20 and 300 px wide
            // ends at 320, which fits a viewport of 325 but not one of 310. The message names the
            // widget that sticks out.
            const int derecha = x->mapTo(cuerpo->viewport(), QPoint(x->width(), 0)).x();
            QVERIFY2(derecha <= anchoVisto, qPrintable(QStringLiteral("%1 (%2) llega a %3 de %4")
                                                           .arg(x->objectName(), x->metaObject()->className())
                                                           .arg(derecha)
                                                           .arg(anchoVisto)));
        }
        if (llena) {
            QVERIFY(principal->inspector()->findChild<QWidget*>("red_tiktok"));
            QVERIFY(principal->inspector()->findChild<QWidget*>("red_tiktok")->isVisible());
        }

        // The switcher keeps its size, stands whole in the toolbar beside the new-card button, and works.
        MenuSecciones* menu = hijo<MenuSecciones>(principal, "menuSecciones");
        QCOMPARE(menu->size(), QSize(302, 34));
        // The parent is the detail column's side of the toolbar. The switcher has to fit there as
        // well as in the window, since a child can be clipped by its parent while still within the
        // window's rectangle.
        const QRect rMenu = enVentana(menu);
        const QRect rDetalle = enVentana(menu->parentWidget());
        QVERIFY(rDetalle.contains(rMenu));
        QVERIFY(ventana.contains(rMenu));
        QVERIFY(hijo<QPushButton>(principal, "nuevaPublicacionBoton")->isVisible());
        QVERIFY(!rMenu.intersects(enVentana(hijo<QPushButton>(principal, "nuevaPublicacionBoton"))));
        QVERIFY(ventana.contains(enVentana(hijo<QPushButton>(principal, "nuevaPublicacionBoton"))));
        for (MenuSecciones::Lugar l : MenuSecciones::lugares())
            QVERIFY(menu->rect().contains(menu->boton(l)->geometry()));
        // Folded to its symbol or not, the new-card button keeps its name and its key.
        QCOMPARE(hijo<QPushButton>(principal, "nuevaPublicacionBoton")->accessibleName(),
                 "Nueva publicación");
        QCOMPARE(hijo<QPushButton>(principal, "nuevaPublicacionBoton")->shortcut(), QKeySequence("Ctrl+N"));

        // The month: its title whole or ending in "…", seven weekday titles over seven cells, each cell wide
        // enough for its number and holding its own tiles, none overlapping the next; the whole week and both
        // arrows show, with no scrolling sideways.
        auto* calendario = qobject_cast<Calendario*>(principal->vistaDetalle());
        QVERIFY(calendario);
        Mes* mes = hijo<Mes>(calendario, "mes");
        auto* titulo = mes->findChild<QLabel*>("tituloMes");
        QVERIFY(titulo);
        QVERIFY2(titulo->text() == mes->titulo() || titulo->text().endsWith(u'…'),
                 qPrintable(titulo->text()));
        const QList<QLabel*> semana = mes->findChildren<QLabel*>("diaSemana");
        QCOMPARE(semana.size(), 7);
        // Two counters for two ways of showing cards: tiles really drawn, and cells with a "more"
        // text. The second adds one per cell, whatever number the text gives.
        int conTarjetas = 0;
        int contadas = 0;
        // Cells come row by row, seven to a week, so i % 7 is the column and picks the weekday
        // title that must stand above the cell.
        for (int i = 0; i < mes->celdas().size(); ++i) {
            CeldaDia* c = mes->celdas()[i];
            const QString dia = c->dia().toString(Qt::ISODate);
            QVERIFY2(c->width() >= CeldaDia::kAnchoMinimo, qPrintable(dia));
            QVERIFY2(mes->rect().contains(QRect(c->mapTo(mes, QPoint(0, 0)), c->size())), qPrintable(dia));
            // The last cell of a week has no neighbour on its right: for i = 6, cell 7 starts the
            // next row. The test also keeps i + 1 inside the list at the very last cell.
            if (i % 7 < 6) {
                CeldaDia* siguiente = mes->celdas()[i + 1];
                // QRect::right() is the last pixel inside the rectangle, so the strict comparison
                // means that neighbours do not share even one column of pixels.
                QVERIFY2(c->geometry().right() < siguiente->geometry().left(), qPrintable(dia));
            }
            const QLabel* columna = semana[i % 7];
            const int centro = columna->mapTo(mes, columna->rect().center()).x();
            // One pixel of tolerance, because the centres of an odd and an even width round
            // differently.
            QVERIFY2(qAbs(centro - c->mapTo(mes, c->rect().center()).x()) <= 1, qPrintable(dia));
            contadas += c->textoMas().isEmpty() ? 0 : 1;
            for (TarjetaPub* t : c->tarjetas()) {
                QVERIFY2(c->rect().contains(t->geometry()), qPrintable(dia));
                // Readable where the window leaves room: a tile's line holds a word of eight letters, not two
                // letters and an ellipsis.
                const QFontMetrics fm(Apariencia::fuente(Apariencia::Texto::caption, QFont::Medium));
                // Applies only to the 1440 rows; narrower windows may shorten titles further. 12
                // px of the tile's width are left out as not available to the text.
                if (ancho >= 1440)
                    QVERIFY2(t->width() - 12 >= fm.horizontalAdvance(QStringLiteral("Historia")),
                             qPrintable(QStringLiteral("%1: %2").arg(dia).arg(t->width())));
                ++conTarjetas;
            }
        }
        // Cells too narrow for a title's first letter (the smallest windows) count their cards instead of
        // drawing empty tiles; from 1120 on they draw them.
        QVERIFY(conTarjetas + contadas > 0);
        // At 1120 and above, tiles must be drawn; below that, the sum checked just before also
        // accepts cells that only count.
        if (ancho >= 1120)
            QVERIFY(conTarjetas > 0);
        Bandeja* bandeja = hijo<Bandeja>(calendario, "bandeja");
        QCOMPARE(bandeja->width(), 230);
        // Grid and tray side by side, whole in the detail column: no scroll bar, and the last day and the
        // next-month arrow inside what shows.
        QVERIFY(mes->mapTo(calendario, QPoint(mes->width(), 0)).x() <=
                bandeja->mapTo(calendario, QPoint()).x());
        auto* desplazable = calendario->findChild<QScrollArea*>("desplazableCalendario");
        QVERIFY(desplazable);
        QCOMPARE(desplazable->horizontalScrollBar()->maximum(), 0);
        QVERIFY(!desplazable->horizontalScrollBar()->isVisible());
        // What the scroll area shows, in the viewport's own coordinates, which is why it starts at
        // (0, 0).
        const QRect visto(QPoint(0, 0), desplazable->viewport()->size());
        // The outermost items of the grid stand for the rest: the last day of the first week, both
        // month arrows and the seventh weekday title. The casts give the braced list a single
        // element type.
        for (QWidget* x : {static_cast<QWidget*>(mes->celdas()[6]), hijo<QWidget>(mes, "mesAnterior"),
                           hijo<QWidget>(mes, "mesSiguiente"), static_cast<QWidget*>(semana[6])})
            QVERIFY2(visto.contains(QRect(x->mapTo(desplazable->viewport(), QPoint(0, 0)), x->size())),
                     qPrintable(x->objectName()));
        QVERIFY(ventana.contains(enVentana(desplazable)));

        menu->boton(MenuSecciones::Lugar::tablero)->click();
        QCOMPARE(store.vista(), VistaProyecto::tablero);
        asentar();
        // The switcher's longer title on the board still leaves the new-card button its place.
        QVERIFY(
            !enVentana(menu).intersects(enVentana(hijo<QPushButton>(principal, "nuevaPublicacionBoton"))));
        QVERIFY(ventana.contains(enVentana(hijo<QPushButton>(principal, "nuevaPublicacionBoton"))));
        // Works on a copy because replace() changes the string in place: estrecha-1000 becomes
        // estrecha-tablero-1000.
        capturar(w, QString(nombre).replace("estrecha", "estrecha-tablero"));
        QApplication::setPalette(antes);
    }

    // The card of the narrow-window test that fills the inspector: every network, a long title and long
    // names, the details open, four notes (a comment, an open and a resolved change request, an approval).
    static Publicacion llenar(Store& store, Publicacion p) {
        // Stored before the inspector for this card is opened, so that the panel finds the details
        // already unfolded.
        store.ajustes().setValue("inspector.detalles", true);
        // The rename is a coroutine; waiting for it here means the long name is in place before
        // the card and its notes are written.
        QCoro::waitFor(store.ponerMiNombre(QStringLiteral("María Fernanda de los Ángeles Villaseñor")));
        p.titulo =
            QStringLiteral("Historia completa del lanzamiento de la colección de otoño en todas las redes");
        const auto redes = todos<Red>();
        p.redes = QList<Red>(redes.begin(), redes.end());
        p.responsableID = store.yo();
        p.revisorID = store.yo();
        p.pilar = QStringLiteral("Educación financiera para emprendedoras de la región");
        p.pendientes = {Pendiente("Grabar la toma de apertura con la luz de la tarde", false)};
        // The edited card is stored first, and the notes are then attached to it by id.
        store.editar(p);
        store.comentar(QStringLiteral("¿Podemos usar la versión larga del video?"),
                       Comentario::Tipo::comentario, p.id);
        store.comentar(QStringLiteral("Cambia la portada por la foto del taller"), Comentario::Tipo::cambio,
                       p.id);
        store.comentar(QStringLiteral("Quita el segundo hashtag"), Comentario::Tipo::cambio, p.id);
        // Resolves only the request whose text starts with "Quita", leaving the one about the
        // cover open, so the inspector shows both kinds of badge.
        for (const Comentario& c : store.comentarios(p.id))
            if (c.texto.startsWith(QStringLiteral("Quita")))
                store.resolver(c);
        store.comentar(QStringLiteral("Aprobado"), Comentario::Tipo::aprobado, p.id);
        return p;
    }
};

QTEST_MAIN(PruebaVentana)
#include "PruebaVentana.moc"
