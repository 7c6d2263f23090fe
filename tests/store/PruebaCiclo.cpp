// The store's lifecycle: start-up, loads and merges, the debounced reload, listeners, sign-out and opening
// from a notification.

#include "Banco.h"
#include "SocialData/Configuracion.h"
#include "SocialData/ErrorSocial.h"
#include "SocialUI/store/Notificaciones.h"

#include <QSignalSpy>
#include <QTest>

// Each test builds its own bench with a fake backend and a clock moved by hand. A call to the
// backend stays pending until the test completes or fails it, unless its name is in `automaticas`;
// a race is therefore just the order of these lines.
class PruebaCiclo : public QObject {
    Q_OBJECT

private slots:
    // Points at a path that does not exist, so a configuration file on the machine that runs the
    // tests cannot decide the outcome.
    void initTestCase() { qputenv("PELMARO_CONFIG_CLIENTE", "/nonexistent/cliente.conf"); }

    void arranque_data() {
        QTest::addColumn<QByteArray>("clave");
        QTest::addColumn<std::optional<QString>>("sesion");
        QTest::addColumn<bool>("conProyectos");
        QTest::addColumn<Store::Fase>("fase");
        QTest::addColumn<bool>("conError");
        // The key "PENDIENTE" stands for a backend not set up yet. This is the one row that
        // expects an error, and the one where the stored session is not even asked for.
        QTest::newRow("backend not configured")
            << QByteArray("PENDIENTE") << std::optional<QString>() << true << Store::Fase::acceso << true;
        QTest::newRow("no stored session")
            << QByteArray("clave") << std::optional<QString>() << true << Store::Fase::acceso << false;
        QTest::newRow("session, projects")
            << QByteArray("clave") << std::optional<QString>("ana") << true << Store::Fase::lista << false;
        QTest::newRow("session, no projects") << QByteArray("clave") << std::optional<QString>("ana") << false
                                              << Store::Fase::sinProyectos << false;
    }

    void arranque() {
        QFETCH(QByteArray, clave);
        QFETCH(std::optional<QString>, sesion);
        QFETCH(bool, conProyectos);
        QFETCH(Store::Fase, fase);
        QFETCH(bool, conError);
        // The variable is set first because recargar is what reads the configuration again. It
        // belongs to the process, so the last row's key stays in force for the tests after this
        // one.
        qputenv("PELMARO_CLAVE_PUBLICA", clave);
        Configuracion::recargar();

        Banco b;
        // The session answers by itself but the loads do not, which holds the store in `cargando`
        // long enough to be checked.
        b.servidor.automaticas = {"sesion", "escucharSocial", "escucharGuia"};
        b.servidor.sesionGuardada = sesion;
        auto r = correr(b.store->arrancar());
        // Without a session arrancar has already ended at this point. With one it is suspended on
        // the first load, with the person already set.
        if (sesion) {
            QCOMPARE(b.store->fase(), Store::Fase::cargando);
            QCOMPARE(b.store->yo(), *sesion);
            DatosSocial d = datosBase();
            if (!conProyectos) {
                d.proyectos.clear();
            }
            b.completarCarga(d);
        }
        QVERIFY(r.listo());
        QCOMPARE(b.store->fase(), fase);
        QCOMPARE(b.store->error().has_value(), conError);
        // Whether the backend was called is checked as well as the phase: an unconfigured start
        // must stop before any request for the session.
        QCOMPARE(b.servidor.historial.contains("sesion"), clave != "PENDIENTE");
        if (conError) {
            QCOMPARE(*b.store->error(), QString("Falta conectar el servidor de Pelmaro Social."));
        }
    }

    void cargaFallidaDejaTodoComoEstaba() {
        Banco b;
        b.entrar(datosBase());
        // Two listeners, one for the social data and one for the guide; a later failed load must
        // not disturb a store that is already running.
        QCOMPARE(b.servidor.escuchasActivas(), 2);
        auto r = correr(b.store->cargar());
        QVERIFY(b.servidor.fallar("cargarSocial", ErrorSocial("Sin conexión.")));
        QVERIFY(r.listo());
        QCOMPARE(b.store->error(), std::optional<QString>("Sin conexión."));
        // The three cards of the base data are still there: a failed load reports its error and
        // replaces nothing.
        QCOMPARE(b.store->datos().publicaciones.size(), 3);
        QCOMPARE(b.store->fase(), Store::Fase::lista);
    }

    void primeraCargaFallidaNoEscucha() {
        Banco b;
        // Listening would be answered at once if it were asked for, so the count of 0 below shows
        // that the store never asked.
        b.servidor.automaticas = {"escucharSocial", "escucharGuia"};
        auto r = correr(b.store->entrar("ana"));
        QVERIFY(b.servidor.fallar("cargarSocial", std::runtime_error("caída")));
        QVERIFY(r.listo());
        // With nothing loaded the store leaves `cargando` for the no-projects screen instead of
        // staying there, and the exception's text is shown as the error.
        QCOMPARE(b.store->fase(), Store::Fase::sinProyectos);
        QCOMPARE(b.servidor.escuchasActivas(), 0);
        QCOMPARE(b.store->error(), std::optional<QString>("caída"));
    }

    void guiaFallidaConservaLaAnterior() {
        Banco b;
        DatosGuia guia;
        // One section loaded with the first load; it is what must survive when the second guide
        // read fails.
        guia.secciones = {
            SeccionGuia{.id = "s1", .proyectoID = "p1", .titulo = "T", .contenido = "", .orden = 1}};
        b.servidor.automaticas = {"escucharSocial", "escucharGuia"};
        auto r = correr(b.store->entrar("ana"));
        b.completarCarga(datosBase(), guia);
        correr(b.store->cargar());
        DatosSocial nuevos = datosBase();
        // One card fewer makes the new social data recognisable: going from 3 to 2 proves that
        // this half was merged although the guide half failed.
        nuevos.publicaciones.removeLast();
        QVERIFY(b.servidor.completar("cargarSocial", nuevos));
        QVERIFY(b.servidor.fallar("cargarGuia", std::runtime_error("x")));
        QCOMPARE(b.store->datos().publicaciones.size(), 2);
        QCOMPARE(b.store->guia().secciones.size(), 1);
        // A failed guide read alone is not reported, unlike a failed social read.
        QVERIFY(!b.store->error());
    }

    void eleccionDeProyecto_data() {
        QTest::addColumn<std::optional<QString>>("actual");
        QTest::addColumn<QString>("recordado");
        QTest::addColumn<QStringList>("cargados");
        QTest::addColumn<std::optional<QString>>("elegido");
        QTest::newRow("current stays") << std::optional<QString>("p2") << "p3"
                                       << QStringList{"p1", "p2", "p3"} << std::optional<QString>("p2");
        QTest::newRow("current gone: remembered")
            << std::optional<QString>("px") << "p3" << QStringList{"p1", "p2", "p3"}
            << std::optional<QString>("p3");
        // First means first in the loaded list, not lowest id: with p2 before p1 the choice is p2.
        // All these projects get the same `orden`, so that cannot decide either.
        QTest::newRow("remembered gone: first")
            << std::optional<QString>() << "px" << QStringList{"p2", "p1"} << std::optional<QString>("p2");
        QTest::newRow("no projects") << std::optional<QString>("p1") << "p1" << QStringList{}
                                     << std::optional<QString>();
    }

    void eleccionDeProyecto() {
        QFETCH(std::optional<QString>, actual);
        QFETCH(QString, recordado);
        QFETCH(QStringList, cargados);
        QFETCH(std::optional<QString>, elegido);
        Banco b;
        b.entrar(datosBase());
        // A full sign-in comes first, then the row's state is put over it. The remembered project
        // is set last, so nothing the setters do can replace the row's value before the load reads
        // it.
        b.store->setProyectoID(actual);
        b.store->setSeleccion("a");
        b.store->recordarProyecto(recordado);
        DatosSocial d = datosBase();
        d.proyectos.clear();
        for (const auto& id : cargados) {
            d.proyectos.append(Proyecto{.id = id,
                                        .nombre = id,
                                        .simbolo = "",
                                        .color = ColorProyecto::gris,
                                        .orden = 1,
                                        .archivado = false});
        }
        correr(b.store->cargar());
        b.completarCarga(d);
        QCOMPARE(b.store->proyectoID(), elegido);
        // The selected card survives the load even in rows where the chosen project changes.
        QCOMPARE(b.store->seleccion(), std::optional<QString>("a"));
        // A load never moves `lista` back to the no-projects screen.
        QCOMPARE(b.store->fase(), Store::Fase::lista);
    }

    // The one change of phase a later load does make: from no projects to the list, picking a
    // project on the way.
    void sinProyectosPasaALista() {
        Banco b;
        DatosSocial vacio = datosBase();
        vacio.proyectos.clear();
        b.entrar(vacio);
        QCOMPARE(b.store->fase(), Store::Fase::sinProyectos);
        correr(b.store->cargar());
        b.completarCarga(datosBase());
        QCOMPARE(b.store->fase(), Store::Fase::lista);
        QCOMPARE(b.store->proyectoID(), std::optional<QString>("p1"));
    }

    // Change events: one reload 0.35 s after the last event of a burst.
    void recargaDiferida() {
        Banco b;
        b.entrar(datosBase());
        // The events fall at 0, 200 and 400 ms and each restarts the wait, so the reload is due at
        // 750 ms. The checks stand at 749 and at exactly 750.
        b.servidor.cambio();
        b.reloj.avanzar(200ms);
        b.servidor.cambio();
        b.reloj.avanzar(200ms);
        b.servidor.cambio(); // both channels: two callbacks per event
        b.reloj.avanzar(349ms);
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 0);
        b.reloj.avanzar(1ms);
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 1);
    }

    // A reload cut short by a newer change event is no failure, and its late answer changes nothing.
    void recargaCanceladaNoEsError() {
        Banco b;
        b.entrar(datosBase());
        b.servidor.cambio();
        b.reloj.avanzar(350ms);
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 1);
        // This event arrives while the first reload is loading: it cancels that load and starts a
        // new wait of 350 ms.
        b.servidor.cambio();
        // The cancelled load answered with a cancellation.
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 0);
        QVERIFY(!b.store->error());
        b.reloj.avanzar(350ms);
        DatosSocial nuevos = datosBase();
        // One card fewer, so the final count of 2 can only come from the second reload.
        nuevos.publicaciones.removeFirst();
        b.completarCarga(nuevos);
        QCOMPARE(b.store->datos().publicaciones.size(), 2);
        QVERIFY(!b.store->error());
    }

    // Two overlapping loads: the one that started first but ends last must not undo the newer one.
    void cargaAntiguaSeDescarta() {
        Banco b;
        b.entrar(datosBase());
        // Two loads leave four pending calls: index 0 and 1 are the first load's guide and social
        // reads, 2 and 3 the second's.
        correr(b.store->cargar());
        correr(b.store->cargar());
        DatosSocial antiguos = datosBase();
        DatosSocial nuevos = datosBase();
        nuevos.publicaciones.append(tarjeta("d"));
        // Complete the second load first (each load starts its guide read, then its social read).
        auto segundaGuia = std::move(b.servidor.pendientes[2]);
        auto segunda = std::move(b.servidor.pendientes[3]);
        // Taken out of the queue before they are answered, because the moved-from entries would
        // otherwise still be found by later lookups by name.
        b.servidor.pendientes.erase(b.servidor.pendientes.begin() + 2, b.servidor.pendientes.begin() + 4);
        segunda.completar(nuevos);
        segundaGuia.completar(DatosGuia{});
        QCOMPARE(b.store->datos().publicaciones.size(), 4);
        // The old answer is delivered, with three cards, and must be ignored: the count stays at
        // the four of the newer load.
        QVERIFY(b.servidor.completar("cargarSocial", antiguos));
        QCOMPARE(b.store->datos().publicaciones.size(), 4);
        QCOMPARE(b.servidor.pendientesDe("cargarGuia"), 0); // its guide read was cancelled
    }

    void desmontajeConTareasEnEspera() {
        // Tasks suspended on the backend or the clock end when the bench goes away, instead of staying
        // suspended for ever.
        auto b = std::make_unique<Banco>();
        b->entrar(datosBase());
        b->servidor.cambio();
        auto carga = correr(b->store->cargar());
        QVERIFY(!carga.tarea.isReady());
        // The change event left a reload waiting on the clock, so one task hangs on the clock and
        // another on the backend when the bench goes.
        QVERIFY(b->reloj.esperasPendientes() > 0);
        b.reset();
        QVERIFY(carga.tarea.isReady());
    }

    // The store going away on its own ends the waits of its tasks at once, while the clock and the backend
    // live on: the debounced reload, a card's delayed save, and a flush with its time limit.
    void storeDestruidoTerminaSusEsperas() {
        Banco b;
        b.entrar(datosBase());
        // Changes the title of the card at that index, which starts its delayed save.
        const auto renombrar = [&b](int tarjeta) {
            Publicacion p = b.store->datos().publicaciones[tarjeta];
            p.titulo += "*";
            b.store->editar(p);
        };
        renombrar(0);
        // The flush sends the first card's save at once, which ends its delay, and starts a wait
        // of its own for the limit of 3 s.
        auto envio = correr(b.store->enviarPendientes(3000ms));
        QCOMPARE(b.servidor.pendientesDe("guardar"), 1);
        renombrar(2);
        b.servidor.cambio();
        // The three waits are the flush's limit, the delay of the card at index 2 and the
        // debounced reload. A new kind of wait in the store would change this count.
        QCOMPARE(b.reloj.esperasPendientes(), 3);
        b.store.reset();
        QCOMPARE(b.reloj.esperasPendientes(), 0);
        QVERIFY(envio.listo());
        // The flush says false because its save was never answered; being cut short must not look
        // like success.
        QCOMPARE(*envio, false);
    }

    // Sign-out sends waiting saves first, stops listening, drops loads in flight, and nothing refills the
    // data.
    void cierreDeSesion() {
        Banco b;
        b.entrar(datosBase());
        // The two bytes reach the backend as the text "0aff", in lower case and with the leading
        // zero.
        Notificaciones::recibido(QByteArray::fromHex("0aff"));
        // A delivered token is registered for the signed-in person.
        QCOMPARE(b.servidor.detalle("registrarDispositivo"), QString("0aff"));
        QVERIFY(b.servidor.completar("registrarDispositivo"));
        Publicacion a = b.store->datos().publicaciones[0];
        a.titulo = "Sin perder";
        b.store->editar(a);
        b.servidor.cambio();
        // The edit's save is due after 600 ms, so at 350 ms it is still waiting when the sign-out
        // begins; a longer step here would send it early and test nothing.
        b.reloj.avanzar(350ms); // a reload is loading
        b.servidor.cambio();    // and another is pending
        auto r = correr(b.store->cerrarSesion());
        QCOMPARE(b.servidor.escuchasActivas(), 0);
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 0);
        QCOMPARE(b.servidor.detalle("guardar"), QString("a"));
        // The order is checked step by step: listeners and loads stop at once, but the session is
        // closed only after the save is answered and the device removed, while the backend still
        // knows who is asking.
        QCOMPARE(b.servidor.pendientesDe("cerrarSesion"), 0);
        QVERIFY(b.servidor.completar("guardar"));
        QCOMPARE(b.servidor.detalle("quitarDispositivo"), QString("0aff"));
        QVERIFY(b.servidor.completar("quitarDispositivo"));
        QVERIFY(b.servidor.completar("cerrarSesion"));
        QVERIFY(r.listo());
        // Nothing of the closed session is left waiting.
        QCOMPARE(b.reloj.esperasPendientes(), 0);
        QCOMPARE(b.servidor.pendientes.size(), std::size_t(0));
        QCOMPARE(b.store->fase(), Store::Fase::acceso);
        QVERIFY(b.store->datos().publicaciones.isEmpty());
        QCOMPARE(b.store->proyectoID(), std::nullopt);
        // Signing out empties the data and the project but leaves the person's id in place.
        QCOMPARE(b.store->yo(), QString("ana"));
        // Long enough for a leftover reload (350 ms) or save (600 ms) to fire. The explicit load
        // after it must not reach the backend either.
        b.reloj.avanzar(1000ms);
        correr(b.store->cargar());
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 0);
        QVERIFY(b.store->datos().publicaciones.isEmpty());

        // A new sign-in listens again.
        b.entrar(datosBase());
        QCOMPARE(b.servidor.escuchasActivas(), 2);
    }

    // A listener whose streams ended is dropped so the next load starts one; a reconnection reloads once.
    void escuchaTerminadaYReconexion() {
        Banco b;
        b.entrar(datosBase());
        b.servidor.terminarEscuchas();
        // Ended streams count as not listening at once, before a load has had the chance to start
        // new ones.
        QVERIFY(!b.store->escuchando());
        correr(b.store->cargar());
        b.completarCarga(datosBase());
        b.servidor.unir();
        QVERIFY(b.store->escuchando());
        QCOMPARE(b.servidor.escuchasActivas(), 2);

        // No time passes between the join and the reconnection, so any reload they ask for falls
        // into the same wait, and one load is pending at 350 ms.
        b.servidor.reconectar();
        b.reloj.avanzar(350ms);
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 1);
    }

    // A change made between the first load and the channels' join is heard through one reload once they
    // have joined; until then the store is not listening.
    void primeraUnionRecarga() {
        Banco b;
        b.entrar(datosBase());
        // The channels are opened but not joined: the listeners count as active on the backend
        // while `escuchando` is still false.
        QCOMPARE(b.servidor.escuchasActivas(), 2);
        QVERIFY(!b.store->escuchando());
        // Time alone starts no reload; it takes the join.
        b.reloj.avanzar(1000ms);
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 0);
        b.servidor.unir();
        QVERIFY(b.store->escuchando());
        b.reloj.avanzar(349ms);
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 0);
        b.reloj.avanzar(1ms);
        DatosSocial conCambio = datosBase();
        // Card "d" plays the change that happened before the join. No event announced it, so only
        // this reload can bring it.
        conCambio.publicaciones.append(tarjeta("d"));
        b.completarCarga(conCambio);
        QCOMPARE(b.store->datos().publicaciones.size(), 4);
        // Only the first join reloads.
        b.servidor.unir();
        b.reloj.avanzar(1000ms);
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 0);
    }

    void abrirDesdeNotificacion() {
        Banco b;
        DatosSocial d = datosBase();
        d.proyectos.append(Proyecto{.id = "p2",
                                    .nombre = "Dos",
                                    .simbolo = "",
                                    .color = ColorProyecto::gris,
                                    .orden = 2,
                                    .archivado = false});
        d.publicaciones.append(tarjeta("z", "p2"));
        b.servidor.automaticas = {"escucharSocial", "escucharGuia"};
        // Called before anyone has signed in, as when a notification starts the program; the task
        // has to wait without asking the backend for data.
        auto r = correr(b.store->abrir("p2", "z"));
        b.reloj.avanzar(2000ms); // still at the sign-in screen: it keeps waiting
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 0);
        correr(b.store->entrar("ana"));
        b.completarCarga(d);
        // Moves to another screen on purpose, so that the later check proves that abrir switches
        // back to the cards.
        b.store->setPantalla(Pantalla::ideas);
        // After this wait abrir notices that the store is signed in and runs a load of its own,
        // which is why a second completarCarga is needed before it ends.
        b.reloj.avanzar(250ms);
        b.completarCarga(d);
        QVERIFY(r.listo());
        QCOMPARE(b.store->proyectoID(), std::optional<QString>("p2"));
        QCOMPARE(b.store->seleccion(), std::optional<QString>("z"));
        QCOMPARE(b.store->pantalla(), Pantalla::publicaciones);
        // The opened project is also written to the settings, so it becomes the remembered one.
        QCOMPARE(b.ajustes.value("proyecto").toString(), QString("p2"));
    }

    void settersAvisanSoloAlCambiar() {
        Banco b;
        QSignalSpy seleccion(b.store.get(), &Store::seleccionCambiada);
        QSignalSpy mes(b.store.get(), &Store::mesCambiado);
        QSignalSpy hoja(b.store.get(), &Store::hojaCambiada);
        b.store->setSeleccion("a");
        b.store->setSeleccion("a");
        b.store->setMes(b.store->mes());
        // The same instant in another time zone still counts as equal, so neither setMes call
        // signals.
        b.store->setMes(b.store->mes().toUTC()); // the same instant
        b.store->setHoja(Store::Hoja::equipo);
        b.store->setHoja(Store::Hoja::equipo);
        QCOMPARE(seleccion.count(), 1);
        QCOMPARE(mes.count(), 0);
        QCOMPARE(hoja.count(), 1);
        QCOMPARE(Store::texto(Store::Hoja::nuevoProyecto), QString("nuevoProyecto"));
        // An unrecognised text gives no sheet instead of a default one.
        QCOMPARE(Store::hojaDesdeTexto("Perfil"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(PruebaCiclo)
#include "PruebaCiclo.moc"
